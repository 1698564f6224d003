/*
 * Runs the dialog in which a group's students are marked and their end-of-cycle or end-of-stage
 * reports are printed. The constructor fills a checkable two-column model from the hub's list,
 * keeping each student's numero both in a hidden column and in a data role of the name item;
 * checking a name recolours its row. On the first show the parent is hidden and the group file's
 * work tables are probed. Printing downloads the competence file and merges it when it arrives,
 * then builds one document for the marked students with the date edit's date and opens the
 * preview. Every way of closing removes the exchange copies and shows the parent again.
 */
#include "tfrmlomceimprefintapa.h"

#include "data/reporttitle.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "platform/ui/standin.h"
#include "stagereports/printing/competencemerge.h"
#include "stagereports/tdminfotapa.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using tz::stagereports::StageReportRequest;
using tz::stagereports::StageStudent;

namespace {

// Data role of the name item that carries the student's numero; seleccionados() reads it here, so
// selection does not depend on the hidden column.
constexpr int kNumeroRole = Qt::UserRole + 1;

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    return tz::ui::named(new QPushButton(caption, parent), name);
}

// Read-only note shown in Memo2 under the transfer log.
const QString kNote =
    u"Esta copia lleva los datos personales incompletos del alumnado. Los informes completos se descargan e "
    "imprimen en la instalación principal del programa en el centro (servidor). Las copias y los informes se "
    "pueden exportar a Word y PDF."_s;

} // namespace

TFrmLOMCEimprefintapa::TFrmLOMCEimprefintapa(const RunContext& context,
                                             tz::stagereports::TDMinfotapa& database,
                                             const StageReportRequest& request,
                                             const QList<StageStudent>& students, QWidget* parent)
    : QDialog(parent), m_context(context), m_database(database), m_request(request) {
    setObjectName(u"TFrmLOMCEimprefintapa"_s);
    setWindowTitle(request.caption());
    // No title-bar buttons: the window is left with "SALIR".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // This runs before the year label is built, so the label shows the run's year when the request
    // had none.
    if (m_request.schoolYear.isEmpty())
        m_request.schoolYear = m_context.schoolYear;

    Lanno168 = tz::ui::named(new QLabel(m_request.schoolYear, this), "Lanno168");
    auto* yearCaption = new QLabel(u"Curso académico"_s, this);

    // Column 0 holds the checkable name and column 1 the numero; column 1 is hidden below.
    alumnos = new QStandardItemModel(0, 2, this);
    alumnos->setHorizontalHeaderLabels({u"Alumnado"_s, u"numero"_s});
    for (const StageStudent& student : students) {
        auto* name = new QStandardItem(student.alu);
        // The numero is also stored on the name item, so seleccionados() needs only column 0.
        name->setData(student.numero, kNumeroRole);
        name->setEditable(false);
        name->setCheckable(true);
        auto* numero = new QStandardItem(student.numero);
        numero->setEditable(false);
        alumnos->appendRow({name, numero});
    }
    Gupa = tz::ui::named(new QTableView(this), "Gupa");
    Gupa->setModel(alumnos);
    Gupa->setColumnHidden(1, true);
    Gupa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The marks are the selection: a marked row shows yellow, not the view's highlight.
    Gupa->setSelectionMode(QAbstractItemView::NoSelection);
    Gupa->horizontalHeader()->setStretchLastSection(true);
    Gupa->verticalHeader()->hide();
    Gupa->setMinimumWidth(380);
    Gupa->setAccessibleName(u"Alumnado"_s);
    // Checking a box emits itemChanged for column 0 only; the colouring in paintMark emits it
    // again, and the guard in paintMark stops that.
    connect(alumnos, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (item->column() == 0)
            paintMark(item->row());
    });
    lblNoHayDatos = tz::ui::named(new QLabel(u"NO HAY DATOS"_s, this), "lblNoHayDatos");
    lblNoHayDatos->setAlignment(Qt::AlignCenter);
    // The notice depends only on the list passed in at construction; nothing later changes it.
    lblNoHayDatos->setVisible(students.isEmpty());

    BtnTodos = button(u"Seleccionar  TODOS"_s, this, "BtnTodos");
    BtnBorrarsel = button(u"BORRAR  selección"_s, this, "BtnBorrarsel");
    // Starts at today, and FormShow sets today again on the first show; request() reads the date
    // at print time.
    DTPFechax = tz::ui::named(new QDateEdit(QDate::currentDate(), this), "DTPFechax");
    DTPFechax->setCalendarPopup(true);
    DTPFechax->setDisplayFormat(u"dd/MM/yyyy"_s);
    auto* dateCaption = new QLabel(u"FECHA  DEL  INFORME"_s, this);
    dateCaption->setBuddy(DTPFechax);
    BtnImprix = button(u"IMPRIMIR"_s, this, "BtnImprix");
    BtnSalir = button(u"SALIR"_s, this, "BtnSalir");
    Lavisox = tz::ui::named(new QLabel(u"Procesando los datos"_s, this), "Lavisox");
    Lavisox->hide();
    // Stays hidden until it is handed to tz::ui::showBusy during the competence download.
    P1 = tz::ui::named(new QLabel(u"Cargando datos de competencias..."_s, this), "P1");
    P1->setFrameShape(QFrame::Panel);
    P1->hide();
    // Collects the transfer's status lines, which cargaCompetencias appends as they arrive.
    Memo1 = tz::ui::named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(u"Estado de las transferencias"_s);
    Memo2 = tz::ui::named(new QPlainTextEdit(kNote, this), "Memo2");
    Memo2->setReadOnly(true);
    Memo2->setAccessibleName(u"Nota"_s);

    auto* list = new QVBoxLayout;
    list->addWidget(Gupa, 1);
    list->addWidget(lblNoHayDatos);
    auto* marks = new QHBoxLayout;
    marks->addWidget(BtnTodos);
    marks->addWidget(BtnBorrarsel);
    list->addLayout(marks);

    auto* side = new QVBoxLayout;
    auto* year = new QHBoxLayout;
    year->addWidget(yearCaption);
    year->addWidget(Lanno168);
    year->addStretch();
    side->addLayout(year);
    side->addWidget(BtnImprix);
    side->addWidget(dateCaption);
    side->addWidget(DTPFechax);
    side->addWidget(Lavisox);
    side->addWidget(P1);
    side->addWidget(Memo1, 1);
    side->addWidget(Memo2, 1);
    side->addWidget(BtnSalir);

    // The marks list takes three parts of the width and the side column two.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 3);
    layout->addLayout(side, 2);
    resize(820, 560);

    connect(BtnTodos, &QPushButton::clicked, this, &TFrmLOMCEimprefintapa::BtnTodosClick);
    connect(BtnBorrarsel, &QPushButton::clicked, this, &TFrmLOMCEimprefintapa::BtnBorrarselClick);
    connect(BtnImprix, &QPushButton::clicked, this, &TFrmLOMCEimprefintapa::BtnImprixClick);
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmLOMCEimprefintapa::BtnSalirClick);
}

TFrmLOMCEimprefintapa::~TFrmLOMCEimprefintapa() = default;

// Qt sends a show event each time the window is shown; m_shown lets FormShow run only on the first
// one.
void TFrmLOMCEimprefintapa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Hides the hub while this window stands in for it, then checks the work tables; a failed check is
// told to the user, but the window stays open.
void TFrmLOMCEimprefintapa::FormShow() {
    if (parentWidget())
        tz::ui::hideWhileStoodIn(parentWidget());
    DTPFechax->setDate(QDate::currentDate());
    workTablesOpen();
}

// Probes each of four tables with a SELECT that returns no rows, so only a missing table or a
// closed database fails. The loop goes on after a failure, so a closed database gives four
// messages, each with its table's own text. The result is false when any probe failed.
bool TFrmLOMCEimprefintapa::workTablesOpen() {
    bool open = true;
    for (const auto& [table, text] :
         {std::pair{"\"GLOBAL\"", " error Global : "}, std::pair{"BILIN", " error ilin : "},
          std::pair{"GLOBALPROP", " error ropu : "}, std::pair{"medidasyorga", " error medidasyorga : "}}) {
        try {
            if (!m_database.isOpen())
                throw tz::Error(u"La base de datos del grupo no está abierta"_s);
            tz::db::run(m_database.database(), u"SELECT 1 FROM %1 LIMIT 0"_s.arg(QString::fromLatin1(table)));
        } catch (const tz::Error& error) {
            open = false;
            Avisos::current().error(this, u"Error"_s + QString::fromLatin1(text) + error.message());
        }
    }
    return open;
}

void TFrmLOMCEimprefintapa::paintMark(int row) {
    // Colouring the row changes its items again.
    if (m_painting)
        return;
    // Raised before any setData, because each setData emits itemChanged, which calls back in here
    // for this row.
    m_painting = true;
    const bool marked = alumnos->item(row, 0)->checkState() == Qt::Checked;
    for (int column = 0; column < alumnos->columnCount(); ++column) {
        QStandardItem* item = alumnos->item(row, column);
        // Marked rows get a yellow background and black text; unmarked rows have both roles
        // cleared with an empty QVariant, so the view's own colours come back.
        item->setData(marked ? QBrush(QColor(255, 255, 0)) : QVariant(), Qt::BackgroundRole);
        item->setData(marked ? QBrush(Qt::black) : QVariant(), Qt::ForegroundRole);
    }
    m_painting = false;
}

void TFrmLOMCEimprefintapa::markAll(bool marked) {
    // Each setCheckState emits itemChanged and recolours its row; updates are held off so the view
    // redraws once.
    Gupa->setUpdatesEnabled(false);
    for (int row = 0; row < alumnos->rowCount(); ++row)
        alumnos->item(row, 0)->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
    Gupa->setUpdatesEnabled(true);
    // When there are rows, the first one becomes current, as after a print.
    if (alumnos->rowCount() > 0)
        Gupa->setCurrentIndex(alumnos->index(0, 0));
}

void TFrmLOMCEimprefintapa::BtnTodosClick() {
    markAll(true);
}

void TFrmLOMCEimprefintapa::BtnBorrarselClick() {
    markAll(false);
}

QList<StageStudent> TFrmLOMCEimprefintapa::seleccionados() const {
    QList<StageStudent> list;
    // Takes the numero from column 0's data role and the name from its text, building StageStudent
    // numero first, the same order printReports in the hub uses.
    for (int row = 0; row < alumnos->rowCount(); ++row) {
        const QStandardItem* item = alumnos->item(row, 0);
        if (item->checkState() == Qt::Checked)
            list.append({item->data(kNumeroRole).toString(), item->text()});
    }
    return list;
}

StageReportRequest TFrmLOMCEimprefintapa::request() const {
    // A copy of the window's request with the date the user set, so each print carries the date
    // shown at that moment.
    StageReportRequest r = m_request;
    r.date = DTPFechax->date();
    return r;
}

void TFrmLOMCEimprefintapa::cargaCompetencias() {
    // Busy notice on P1 while the download runs.
    auto notice = tz::ui::showBusy(P1);
    const StageReportRequest r = request();
    try {
        // One connection is made on the first print and kept for the window's life, so later
        // prints reuse it.
        if (!m_connection)
            m_connection = std::make_unique<tz::exchange::ServerConnection>(m_context.server, this);
        tz::exchange::TransferRequest transfer;
        transfer.word = u"imprefinetapa"_s;
        transfer.fileName = tz::stagereports::CompetenceMerge::fileName(r);
        transfer.centre = m_context.centre;
        tz::exchange::TransferStatus status;
        status.addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
        // The lock owner is the teacher's name, or the dni when the name is empty; status lines go
        // to Memo1 as they arrive.
        tz::evaluation::WindowChannel channel(
            transfer, status, *m_connection,
            tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                                   : m_context.teacherName),
            this);
        const tz::exchange::TransferResult result = channel.download();
        // Reset before the merge, so the busy notice is gone while the merge runs.
        notice.reset();
        // Without the file, the grades already in the school tables print.
        if (result.outcome == tz::exchange::TransferOutcome::Downloaded)
            tz::stagereports::CompetenceMerge::merge(m_context.school, channel.localFile(), r);
    } catch (const tz::Error& error) {
        // Errors from connecting, downloading or merging are told here and not passed on, so
        // BtnImprixClick still prints with what the school tables already hold.
        notice.reset();
        Avisos::current().error(this, error.message());
    }
}

void TFrmLOMCEimprefintapa::BtnImprixClick() {
    Lavisox->show();
    // Lets the Lavisox notice paint before the download and the print block the event loop.
    QApplication::processEvents();
    // Only marked rows print; an empty selection is warned about and nothing else runs.
    const QList<StageStudent> students = seleccionados();
    if (students.isEmpty()) {
        Avisos::current().warn(this, u"No hay alumnos seleccionados"_s);
        Lavisox->hide();
        return;
    }
    // Fetched before the print object is built, so a merged file's grades are already in the
    // school tables when the print starts.
    cargaCompetencias();
    tz::stagereports::StageReportRun run;
    try {
        // A tz::Error from building or running the print ends the click after its message, and no
        // preview opens.
        tz::stagereports::StageReportPrint print(m_context.school, m_database.database(), request());
        run = print.run(students);
    } catch (const tz::Error& error) {
        Lavisox->hide();
        Avisos::current().error(this, error.message());
        return;
    }
    Lavisox->hide();
    // One identical warning per skipped student: three skipped students give three messages.
    for (qsizetype i = 0; i < run.skipped.size(); ++i)
        Avisos::current().warn(this, u"No tiene cursos finalizados en primaria bajo esta norma educativa"_s);
    // When nothing printed, as when every marked student was skipped, no preview opens.
    if (run.printed == 0)
        return;
    // The document goes into a shared_ptr so the lambda that captures it stays copyable; calling
    // the lambda moves the document out.
    auto document = std::make_shared<tz::report::ReportDocument>(std::move(run.document));
    // The title says "fin de ciclo" for kind "C" and "fin de etapa" for any other kind, followed
    // by the group.
    const StageReportRequest printed = request();
    tz::ui::showReport([document] { return std::move(*document); }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(printed.kind == u"C" ? u"Informes de fin de ciclo"_s
                                                                  : u"Informes de fin de etapa"_s,
                                             printed.group));
    if (alumnos->rowCount() > 0)
        Gupa->setCurrentIndex(alumnos->index(0, 0));
}

// accept() passes through done(), where FormClose runs.
void TFrmLOMCEimprefintapa::BtnSalirClick() {
    accept();
}

void TFrmLOMCEimprefintapa::FormClose() {
    // The competence file fetched for the run does not stay in the work folder.
    tz::exchange::removeExchangeCopies();
    // Brings back the hub that FormShow hid.
    if (parentWidget())
        parentWidget()->show();
}

// Every close passes here, whether SALIR's accept or Escape's reject, so the cleanup runs before
// the dialog ends.
void TFrmLOMCEimprefintapa::done(int result) {
    FormClose();
    QDialog::done(result);
}

void openStageReportPrinting(QWidget* parent, const RunContext& context,
                             tz::stagereports::TDMinfotapa& database, const StageReportRequest& request,
                             const QList<StageStudent>& students) {
    // The window lives on the stack: exec() blocks until it closes, and the window is destroyed on
    // return.
    TFrmLOMCEimprefintapa window(context, database, request, students, parent);
    window.exec();
}
