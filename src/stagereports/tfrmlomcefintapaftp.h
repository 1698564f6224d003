#pragma once

#include "data/runcontext.h"
#include "exchange/databasefileexchange.h"
#include "stagereports/reportstudents.h"
#include "stagereports/tdminfotapa.h"

#include <memory>
#include <QDialog>
#include <QList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tz::exchange {
class ServerConnection;
}

namespace tz::stagereports {
class GroupReportSync;
}

// The end-of-cycle and end-of-stage reports of a primary group: the tutor lists the group's students,
// which brings the group's report file from the school's server folder (or creates it), writes each
// student's report section by section in the editors, grades the key competences, prints, and sends
// the file back under the server lock. A server copy never overwrites edits of this computer that
// were not sent, and a send never overwrites a server copy that changed meanwhile.
class TFrmLOMCEfintapaftp : public QDialog {
    Q_OBJECT

public:
    explicit TFrmLOMCEfintapaftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmLOMCEfintapaftp() override;

    // Identifies the teacher as tutor of a primary group ("informef") and, when that succeeds, shows
    // the window modally. Returns whether it was shown.
    bool identifica();

    // The report kind of `RG2`.
    enum Informe { Ciclo = 0, Etapa = 1 };
    // The sections of `Rginforlomloe`.
    enum Seccion { Evolucion = 0, Medidas = 1, OtrosAspectos = 2, Competencias = 3 };

    const QList<tz::stagereports::ReportStudent>& alumnos() const { return m_alumnos; }
    // The group file while it is open; null before the list is loaded.
    const tz::stagereports::TDMinfotapa& datos() const { return m_dm; }
    const tz::stagereports::GroupReportSync* sync() const { return m_sync.get(); }
    bool fetched() const { return m_fetched; }
    bool modified() const { return m_modified; }

    // Handlers, named as the window's design names them.
    void FormShow();
    void RgcursoClick(int option);
    void RG2Changing(int newIndex);
    void btn_alumnosClick();
    void Btn_ValorarClick();
    void RzButton1Click();
    void Btn_ImprmirClick();
    void btn_grabarClick();
    void BtnSalirClick();

    QLabel* Lanno163 = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblidentif = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // ids 0 to 5: "P1" .. "P6"
    QGroupBox* RG2 = nullptr;
    QButtonGroup* informes = nullptr; // Informe
    QGroupBox* Rginforlomloe = nullptr;
    QButtonGroup* secciones = nullptr; // Seccion
    QPushButton* Btn_valores = nullptr;
    QPushButton* Btn_imprimir = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* btn_alumnos = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* BtnSalir = nullptr;
    QTableWidget* Gaz = nullptr;
    QLabel* LnoHayDatos = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* LP1 = nullptr;

public Q_SLOTS:
    // Esc and the window manager's close run "CANCELAR".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    static QStringList courseCodes();
    QString grupo() const;
    QString curso() const;
    void emptyList();
    void showList();
    void setSectionEnabled(int section, bool enabled);
    // Sends the report file, closing it meanwhile; see GroupReportSync.
    tz::exchange::DatabaseSend sendFile(bool keepingServerCopyAside);
    void showPanel(const QString& text);
    void hidePanel();
    // Brings the server copy over the working file, at most once per opening of the window.
    void recuperaInformeRemoto();
    // Opens the group file and makes it ready: tables, other years, the group's students.
    bool openGroupFile();
    // The printing of the reports goes through here.
    void openPrinting();
    // Runs an editor on the open group file; a committed change marks the file unsent.
    void runEditor(QDialog& editor);
    // Deletes the packed copies of report files in the program folder.
    void removeProgramFolderCopies();

    RunContext m_context;
    tz::stagereports::TDMinfotapa m_dm;
    std::unique_ptr<tz::stagereports::GroupReportSync> m_sync;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QList<tz::stagereports::ReportStudent> m_alumnos;
    bool m_fetched = false;
    bool m_modified = false;
    bool m_shown = false;
};
