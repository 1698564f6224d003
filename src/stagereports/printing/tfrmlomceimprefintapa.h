#pragma once

#include "data/runcontext.h"
#include "stagereports/printing/stagereportprint.h"
#include "stagereports/printing/stagereportrequest.h"

#include <memory>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tz::exchange {
class ServerConnection;
}
namespace tz::stagereports {
class TDMinfotapa;
}

// The printing of end-of-cycle or end-of-stage reports of one primary group: the tutor marks students,
// sets the report date and prints; every marked student's report goes into one document shown in the
// preview, from which it is printed or exported. The group's final competence grades are fetched
// from the server first and merged into the school tables; the group file's work tables hold one
// student at a time and are empty again after every run.
class TFrmLOMCEimprefintapa : public QDialog {
    Q_OBJECT

public:
    // `request`: the group, its course and the kind of report ("C" or "E"); its school year, when
    // empty, is the run's. `students`: the hub's list of the group.
    TFrmLOMCEimprefintapa(const RunContext& context, tz::stagereports::TDMinfotapa& database,
                          const tz::stagereports::StageReportRequest& request,
                          const QList<tz::stagereports::StageStudent>& students, QWidget* parent = nullptr);
    ~TFrmLOMCEimprefintapa() override;

    // Handlers, named as the window's design names them.
    void FormShow();
    void BtnTodosClick();
    void BtnBorrarselClick();
    void BtnImprixClick();
    void BtnSalirClick();
    void FormClose();
    // Fetches the group's final competence file and merges it into the school tables.
    void cargaCompetencias();

    // The marked students, in list order.
    QList<tz::stagereports::StageStudent> seleccionados() const;
    // The request of a print now (the report date as shown).
    tz::stagereports::StageReportRequest request() const;

    QLabel* Lanno168 = nullptr;
    QTableView* Gupa = nullptr;
    QStandardItemModel* alumnos = nullptr;
    QLabel* lblNoHayDatos = nullptr;
    QPushButton* BtnTodos = nullptr;
    QPushButton* BtnBorrarsel = nullptr;
    QDateEdit* DTPFechax = nullptr;
    QPushButton* BtnImprix = nullptr;
    QPushButton* BtnSalir = nullptr;
    QLabel* Lavisox = nullptr;
    QLabel* P1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void markAll(bool marked);
    void paintMark(int row);
    bool workTablesOpen();

    RunContext m_context;
    tz::stagereports::TDMinfotapa& m_database;
    tz::stagereports::StageReportRequest m_request;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    bool m_shown = false;
    bool m_painting = false;
};

// Opens the printing window modally over the hub (hidden while it is open) and frees it on return.
void openStageReportPrinting(QWidget* parent, const RunContext& context,
                             tz::stagereports::TDMinfotapa& database,
                             const tz::stagereports::StageReportRequest& request,
                             const QList<tz::stagereports::StageStudent>& students);
