#pragma once

#include "exchange/databasefileexchange.h"
#include "stagereports/reporthubparts.h"

#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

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
class TFrmLOMCEfintapaftp : public tz::stagereports::ReportHub {
    Q_OBJECT

public:
    explicit TFrmLOMCEfintapaftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmLOMCEfintapaftp() override;

    // The report kind of `RG2`.
    enum Informe { Ciclo = 0, Etapa = 1 };

    QString curso() const override;
    QString grupo() const override;
    const tz::stagereports::GroupReportSync* sync() const { return m_sync.get(); }
    bool fetched() const { return m_fetched; }
    bool modified() const { return m_modified; }
    // The memo's line when the group's file holds edits of this computer that were never sent.
    static QString unsentEditsLine();

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void RgcursoClick(int option);
    void RG2Changing(int newIndex);
    void btn_alumnosClick();
    void Btn_ValorarClick();
    void RzButton1Click();
    void Btn_ImprmirClick();
    void btn_grabarClick();
    void BtnSalirClick();

    QLabel* lblDniProfesor = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblidentif = nullptr;
    QGroupBox* RG2 = nullptr;
    QButtonGroup* informes = nullptr; // Informe
    QPushButton* btn_grabar = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void identified(const tz::evaluation::Identification& found) override;
    // "CANCELAR", Esc and the window manager's close ask before edits go unsent.
    bool mayLeave() override;
    void closing() override;
    bool openReportFile() override;

private:
    void setSectionEnabled(int section, bool enabled);
    // Sends the report file, closing it meanwhile; see GroupReportSync.
    tz::exchange::DatabaseSend sendFile(bool keepingServerCopyAside);
    // Brings the server copy over the working file, at most once per opening of the window.
    void recuperaInformeRemoto();
    // Opens the group file and makes it ready: tables, other years, the group's students.
    bool openGroupFile();
    // Offers the file's unsent edits to "GUARDAR Y SALIR" and says so in the memo.
    void tellUnsentEdits();
    // Deletes the packed copies of report files in the program folder.
    void removeProgramFolderCopies();

    std::unique_ptr<tz::stagereports::GroupReportSync> m_sync;
    tz::exchange::ServerConnection* m_connection = nullptr;
    Notices m_notices;
    bool m_fetched = false;
    bool m_modified = false;
};
