/*
 * The tutor's window for marking a group's absences. After `identifica`, the load in
 * `btn_evaluarClick` brings the group's file from the server, fills the student list and enables
 * the calendar, grid and listings. Each click on a day writes at once into the register through
 * the AbsenceExchange's store, the grid shows the selected student's absences, and "(2) GRABAR"
 * sends the file back. `m_imes` and `m_anx` hold the month shown and its calendar year, and the
 * calendar, listings and collection sheets are all built from them. `m_exchange` is created once,
 * on the first load, and every writing path checks it first.
 */
#include "tfrmfaltasftp.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "evaluation/absences/absencecalendar.h"
#include "evaluation/absences/absenceexchange.h"
#include "evaluation/absences/absencegridmodel.h"
#include "evaluation/absences/groupstudents.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/lengthlimit.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::AbsenceCalendar;
using tz::evaluation::AbsenceExchange;
using tz::evaluation::AbsenceGridModel;
using tz::evaluation::AbsenceListings;
using tz::ui::hiddenLabel;
using tz::ui::named;

namespace {

// Background of a day with no absence, and of the two unused places in the calendar's last row.
const QColor kUnmarked(213, 231, 249);

// What a listing is, as its file is named ("Faltas no justificadas por fechas P3A octubre").
QString listingTitle(AbsenceListings::Kind kind) {
    using Kind = AbsenceListings::Kind;
    // The month and year variants share a title; `ListingClick` adds the group or student and, for
    // month kinds, the month's name.
    switch (kind) {
    case Kind::GroupYearTotals:
    case Kind::GroupMonthTotals:
        return QStringLiteral("Faltas del grupo, totales");
    case Kind::GroupYearDates:
    case Kind::GroupMonthDates:
        return QStringLiteral("Faltas del grupo por fechas");
    case Kind::Student:
        return QStringLiteral("Faltas del alumno");
    case Kind::NotJustifiedYearDates:
    case Kind::NotJustifiedMonthDates:
        return QStringLiteral("Faltas no justificadas por fechas");
    case Kind::NotJustifiedYearTotals:
    case Kind::NotJustifiedMonthTotals:
        return QStringLiteral("Faltas no justificadas, totales");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// The four kinds that cover only the month shown, whose title gets the month's name.
bool isMonthListing(AbsenceListings::Kind kind) {
    using Kind = AbsenceListings::Kind;
    return kind == Kind::GroupMonthTotals || kind == Kind::GroupMonthDates ||
           kind == Kind::NotJustifiedMonthDates || kind == Kind::NotJustifiedMonthTotals;
}
const QColor kMarked(255, 185, 185);
const QColor kSelectorIdle(217, 201, 198);
// Dynamic property that holds whether a cell is marked; `isMarked` reads it instead of comparing
// colours.
const char* const kMarkedProperty = "marcado";

// A styled button paints its background only with a border of its own.
QString background(const QColor& colour) {
    return QStringLiteral("background-color: %1; border: 1px solid #a9b8c8; padding: 4px;")
        .arg(colour.name());
}

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    return named(new QPushButton(caption, parent), name);
}

} // namespace

// Most actions start disabled and are enabled step by step: identification enables loading and the
// listing box, and a load enables the calendar and the rest. Hidden labels carry state as text:
// `lblconex` holds "SI" or "NO" for the connection, and `Lpuedo` holds "N" or "S".
TFrmfaltasftp::TFrmfaltasftp(const RunContext& context, QWidget* parent) : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("frmfaltasftp"));
    setWindowTitle(QStringLiteral("TUTORES: Introducción de faltas del alumno"));

    // `lano` holds the school year; its first four characters are what identification receives.
    lano = hiddenLabel(this, "lano");
    lano->setText(context.schoolYear);
    Lcentro = hiddenLabel(this, "Lcentro");
    Lcentro->setText(context.centre);
    lblDniProfesor = hiddenLabel(this, "lblDniProfesor");
    lblDniProfesor->setText(context.dni);
    lblgrupo = hiddenLabel(this, "lblgrupo");
    lblidentif = hiddenLabel(this, "lblidentif");
    lblconex = hiddenLabel(this, "lblconex");
    // `Lpuedo` is "N" while the student list is being refilled or the window is closing, which
    // stops `DBnumChange` from reading marks.
    Lpuedo = hiddenLabel(this, "Lpuedo");
    // `CBGRU` holds only the identified group; the exchange and the listings take the group from
    // it.
    CBGRU = named(new QComboBox(this), "CBGRU");
    CBGRU->hide();
    // `DBnum` mirrors the selected student's number; its change is what reloads the grid and the
    // calendar marks.
    DBnum = named(new QLineEdit(this), "DBnum");
    DBnum->hide();

    DBCODIGO = named(new QLabel(context.centre, this), "DBCODIGO");
    lblprofesor = named(new QLabel(this), "lblprofesor");
    lblprofesor->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    lblgrupo2 = named(new QLabel(this), "lblgrupo2");
    lblgrupo2->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QStringLiteral("Mensajes"));
    Memo1->setMaximumHeight(90);

    m_students = new QStandardItemModel(0, 1, this);
    m_students->setHorizontalHeaderLabels({QStringLiteral("Alumno")});
    DBalf = named(new QTableView(this), "DBalf");
    DBalf->setModel(m_students);
    DBalf->setAccessibleName(QStringLiteral("Alumnado"));
    DBalf->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBalf->setSelectionMode(QAbstractItemView::SingleSelection);
    DBalf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBalf->horizontalHeader()->setStretchLastSection(true);
    DBalf->verticalHeader()->hide();
    auto* alumnoCaption = new QLabel(QStringLiteral("ALUMNO:"), this);
    RzDBEdit1 = named(new QLineEdit(this), "RzDBEdit1");
    RzDBEdit1->setReadOnly(true);
    alumnoCaption->setBuddy(RzDBEdit1);
    // A new selection sets `DBnum`, whose `textChanged` then runs `DBnumChange`.
    connect(DBalf->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        DBnum->setText(selectedNumero());
        RzDBEdit1->setText(selectedName());
    });
    connect(DBnum, &QLineEdit::textChanged, this, [this] { DBnumChange(); });

    Panel1 = named(new QWidget(this), "Panel1");
    buildCalendar(Panel1);
    // The calendar stays disabled until a load succeeds.
    Panel1->setEnabled(false);

    m_grid = new AbsenceGridModel(m_context.school, this);
    connect(m_grid, &AbsenceGridModel::writeFailed, this,
            [this](const QString& message) { Avisos::current().error(this, message); });
    // "NO HAY FALTAS" shows whenever a model reset leaves the grid with no rows.
    connect(m_grid, &QAbstractItemModel::modelReset, this,
            [this] { lblSinFaltas->setVisible(m_grid->rowCount() == 0); });
    GR1 = named(new QTableView(this), "GR1");
    GR1->setModel(m_grid);
    // The observation's editor takes no more than the register stores.
    GR1->setItemDelegate(new tz::ui::LengthLimitDelegate(GR1));
    GR1->setAccessibleName(QStringLiteral("Faltas del alumno"));
    GR1->horizontalHeader()->setStretchLastSection(true);
    GR1->verticalHeader()->hide();
    lblSinFaltas = named(new QLabel(QStringLiteral("NO HAY FALTAS"), this), "lblSinFaltas");
    lblSinFaltas->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold;"));

    btn_evaluar = button(QStringLiteral("(1) CARGAR DATOS"), this, "btn_evaluar");
    btn_grabar = button(QStringLiteral("(2) GRABAR"), this, "btn_grabar");
    connect(btn_evaluar, &QPushButton::clicked, this, [this] { btn_evaluarClick(); });
    connect(btn_grabar, &QPushButton::clicked, this, [this] { btn_grabarClick(); });
    m_notices = busyNotices("Label1", "Label2");
    P1 = m_notices.panel;
    Label1 = m_notices.loading;
    Label2 = m_notices.sending;

    RzGroupBox1 = named(new QGroupBox(QStringLiteral("Listados de faltas:"), this), "RzGroupBox1");
    auto* listingLayout = new QVBoxLayout(RzGroupBox1);
    const auto listingButton = [this, listingLayout](const QString& caption, const char* name,
                                                     AbsenceListings::Kind kind) {
        QPushButton* b = button(caption, RzGroupBox1, name);
        listingLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, kind] { ListingClick(kind); });
        return b;
    };
    using Kind = AbsenceListings::Kind;
    Btnfalgrutodas =
        listingButton(QStringLiteral("POR GRUPO  (TOTAL CURSO)"), "Btnfalgrutodas", Kind::GroupYearTotals);
    BtnGrumestotal =
        listingButton(QStringLiteral("DE UN GRUPO (TOTAL MES)"), "BtnGrumestotal", Kind::GroupMonthTotals);
    BtnGrutot =
        listingButton(QStringLiteral("DE UN GRUPO TODAS (por fechas)"), "BtnGrutot", Kind::GroupYearDates);
    BtnGrupomes =
        listingButton(QStringLiteral("POR GRUPO MES (por fechas)"), "BtnGrupomes", Kind::GroupMonthDates);
    BtnFalalu = listingButton(QStringLiteral("DE ALUMNO (con fechas)"), "BtnFalalu", Kind::Student);
    BtncentrotodasNJ = listingButton(QStringLiteral("NO JUSTIFICADAS (Todas con fechas)"), "BtncentrotodasNJ",
                                     Kind::NotJustifiedYearDates);
    BtnNJmes = listingButton(QStringLiteral("NO JUSTIFICADAS (En el MES con fechas)"), "BtnNJmes",
                             Kind::NotJustifiedMonthDates);
    BtncursoNJ = listingButton(QStringLiteral("NO JUSTIFICADAS (Total todo el curso)"), "BtncursoNJ",
                               Kind::NotJustifiedYearTotals);
    RzButton1 = listingButton(QStringLiteral("NO JUSTIFICADAS (Total en el MES)"), "RzButton1",
                              Kind::NotJustifiedMonthTotals);
    // The group and student listings wait for a load; the not-justified ones become usable once
    // identification enables their group box.
    for (QPushButton* b : {Btnfalgrutodas, BtnGrumestotal, BtnGrutot, BtnGrupomes, BtnFalalu})
        b->setEnabled(false);

    RGlisrecogida = named(new QGroupBox(QStringLiteral("Recogida de faltas"), this), "RGlisrecogida");
    modeloEscuela = new QRadioButton(QStringLiteral("Modelo 1 (escuela)"), RGlisrecogida);
    grupoSeleccionado = new QRadioButton(QStringLiteral("Grupo seleccionado"), RGlisrecogida);
    BtnImprirecogida = button(QStringLiteral("IMPRIMIR"), RGlisrecogida, "BtnImprirecogida");
    BtnImprirecogida->setEnabled(false);
    connect(BtnImprirecogida, &QPushButton::clicked, this, [this] { BtnImprirecogidaClick(); });
    auto* sheetLayout = new QVBoxLayout(RGlisrecogida);
    sheetLayout->addWidget(modeloEscuela);
    sheetLayout->addWidget(grupoSeleccionado);
    sheetLayout->addWidget(BtnImprirecogida);

    RzBitBtn1 = button(QStringLiteral("SALIR"), this, "RzBitBtn1");
    connect(RzBitBtn1, &QPushButton::clicked, this, [this] { RzBitBtn1Click(); });

    // Left: who and which group, the students; middle: the calendar and the absences; right: the
    // commands and the listings.
    auto* left = new QVBoxLayout;
    left->addWidget(DBCODIGO);
    left->addWidget(lblprofesor);
    left->addWidget(lblgrupo2);
    left->addWidget(DBalf, 1);
    auto* alumnoRow = new QHBoxLayout;
    alumnoRow->addWidget(alumnoCaption);
    alumnoRow->addWidget(RzDBEdit1, 1);
    left->addLayout(alumnoRow);
    auto* middle = new QVBoxLayout;
    middle->addWidget(Panel1);
    middle->addWidget(lblSinFaltas);
    middle->addWidget(GR1, 1);
    middle->addWidget(P1);
    auto* right = new QVBoxLayout;
    right->addWidget(btn_evaluar);
    right->addWidget(btn_grabar);
    right->addWidget(RzGroupBox1);
    right->addWidget(RGlisrecogida);
    right->addStretch(1);
    right->addWidget(RzBitBtn1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(middle, 3);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(Memo1);
    resize(1180, 720);
    // The lambda gives identification the calendar year of the school year, for example "2026"
    // from "2026/2027".
    identifiesAs(QStringLiteral("fal"),
                 {.addStatusLine = [this](const QString& line) { addLine(line); },
                  .group = lblgrupo,
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor,
                  .resultMark = lblidentif},
                 [this] { return lano->text().left(4); });
}

TFrmfaltasftp::~TFrmfaltasftp() = default;

void TFrmfaltasftp::buildCalendar(QWidget* panel) {
    // The grid has 5 rows of 7 day cells under weekday headings. The last row's Saturday and
    // Sunday places are plain labels, so there are 33 buttons.
    auto* grid = new QGridLayout;
    const QStringList weekdays = {QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("Mi"),
                                  QStringLiteral("J"), QStringLiteral("V"), QStringLiteral("S"),
                                  QStringLiteral("D")};
    for (int column = 0; column < 7; ++column) {
        auto* heading = new QLabel(weekdays.at(column), panel);
        heading->setAlignment(Qt::AlignCenter);
        grid->addWidget(heading, 0, column);
    }
    for (int row = 1; row <= 5; ++row) {
        for (int column = 0; column < 7; ++column) {
            if (row == 5 && column >= 5) {
                auto* placeholder = named(new QLabel(panel), column == 5 ? "RzLabel1" : "RzLabel2");
                placeholder->setStyleSheet(background(kUnmarked));
                grid->addWidget(placeholder, row, column);
                continue;
            }
            // Laid out for the month shown when the window shows.
            const int initial = (row - 1) * 7 + column + 1;
            auto* cell = named(new QPushButton(initial <= 31 ? QString::number(initial) : QString(), panel),
                               QStringLiteral("B%1%2").arg(row).arg(column));
            cell->setMinimumSize(40, 30);
            paintCell(cell, false);
            connect(cell, &QPushButton::clicked, this, [this, cell] { DayClick(cell); });
            // `m_cells` is indexed from row 0, while `cell()` takes rows from 1.
            m_cells[row - 1][column] = cell;
            grid->addWidget(cell, row, column);
        }
    }

    auto* selectors = new QHBoxLayout;
    // One selector per school month, in the order `schoolMonths` gives; `monthSelector` finds a
    // selector by that same index.
    for (int month : AbsenceCalendar::schoolMonths()) {
        QPushButton* selector = button(AbsenceCalendar::monthShort(month), panel,
                                       QStringLiteral("M%1").arg(month).toLatin1().constData());
        selector->setStyleSheet(background(kSelectorIdle));
        connect(selector, &QPushButton::clicked, this, [this, month] { MonthClick(month); });
        m_selectors.append(selector);
        selectors->addWidget(selector);
    }

    GBsesion = named(new QGroupBox(QStringLiteral("AUSENCIA/RETRASO"), panel), "GBsesion");
    m_sesiones = new QButtonGroup(this);
    auto* sesionLayout = new QVBoxLayout(GBsesion);
    const QStringList options = {QStringLiteral("Todo el día     (1)"),
                                 QStringLiteral("Medio día (Mañana)     (2)"),
                                 QStringLiteral("Medio día (Tarde)         (3)"), QStringLiteral("Retraso")};
    for (int i = 0; i < options.size(); ++i) {
        auto* option = new QRadioButton(options.at(i), GBsesion);
        // The button ids 0 to 3 are the indexes `sesion()` maps to codes.
        m_sesiones->addButton(option, i);
        sesionLayout->addWidget(option);
    }
    m_sesiones->button(0)->setChecked(true);
    connect(m_sesiones, &QButtonGroup::idClicked, this, [this] { paintSesion(); });

    auto* yearCaption = new QLabel(QStringLiteral("Año: "), panel);
    lano2 = named(new QLabel(panel), "lano2");
    yearCaption->setBuddy(lano2);
    auto* monthCaption = new QLabel(QStringLiteral("Mes: "), panel);
    Lmes = named(new QLabel(panel), "Lmes");
    Lmes->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* header = new QHBoxLayout;
    header->addWidget(yearCaption);
    header->addWidget(lano2);
    header->addSpacing(20);
    header->addWidget(monthCaption);
    header->addWidget(Lmes);
    header->addStretch(1);

    auto* calendar = new QVBoxLayout;
    calendar->addLayout(header);
    calendar->addLayout(grid);
    calendar->addLayout(selectors);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(calendar, 1);
    layout->addWidget(GBsesion);
}

QPushButton* TFrmfaltasftp::cell(int row, int column) const {
    if (row < 1 || row > 5 || column < 0 || column > 6)
        return nullptr;
    return m_cells[row - 1][column];
}

bool TFrmfaltasftp::isMarked(const QPushButton* cell) const {
    return cell && cell->property(kMarkedProperty).toBool();
}

// Searches the school months in order; a month not among them gives nullptr, and the callers use
// the result unchecked.
QPushButton* TFrmfaltasftp::monthSelector(int month) const {
    const auto& months = AbsenceCalendar::schoolMonths();
    for (size_t i = 0; i < months.size(); ++i)
        if (months[i] == month)
            return m_selectors.value(qsizetype(i));
    return nullptr;
}

void TFrmfaltasftp::paintCell(QPushButton* cell, bool marked) {
    cell->setProperty(kMarkedProperty, marked);
    cell->setStyleSheet(background(marked ? kMarked : kUnmarked));
}

// The selected month's selector turns white; `MonthClick` reads that style back to detect a
// repeated click.
void TFrmfaltasftp::paintSelectors(int selected) {
    for (int month : AbsenceCalendar::schoolMonths())
        monthSelector(month)->setStyleSheet(
            background(month == selected ? QColor(Qt::white) : kSelectorIdle));
}

void TFrmfaltasftp::paintSesion() {
    for (QAbstractButton* option : m_sesiones->buttons())
        option->setStyleSheet(option->isChecked() ? QStringLiteral("background-color: yellow;") : QString());
}

// Ids 0 to 3 give "1", "2", "3" and "R"; with no option checked (-1), it falls back to "1".
QString TFrmfaltasftp::sesion() const {
    static const QStringList codes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("R")};
    return codes.value(m_sesiones->checkedId(), codes.first());
}

// On failure both captions stay empty and nothing is enabled. On success the calendar is still
// kept disabled until a load, and the identified group becomes `CBGRU`'s only item.
void TFrmfaltasftp::identifica() {
    lblprofesor->clear();
    lblgrupo2->clear();
    if (!identify()) {
        lblgrupo2->clear();
        lblprofesor->clear();
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{btn_evaluar, RzGroupBox1, GR1, Memo1})
        w->setEnabled(true);
    Panel1->setEnabled(false);
    CBGRU->clear();
    CBGRU->addItem(lblgrupo->text());
    CBGRU->setCurrentIndex(0);
    exec();
}

void TFrmfaltasftp::FormShow() {
    // `m_control` counts loads since the window showed; resetting it makes the first load fill the
    // student list. If the centre check fails, the calendar keeps the layout the constructor gave
    // it.
    m_control = 0;
    if (!tz::evaluation::compruebaCentro(this, m_context.school, DBCODIGO->text()))
        return;
    // The month of today, and its year within the school year: a day marked here always belongs to
    // the school year the register keeps.
    const int month = AbsenceCalendar::openingMonth(QDate::currentDate().month());
    // `yearOf` places the month in its calendar year within the school year held by `lano`.
    m_imes = month;
    m_anx = AbsenceCalendar::yearOf(lano->text(), month);
    lano2->setText(QString::number(m_anx));
    Lmes->setText(rutinas::nombreMes(month));
    paintSelectors(month);
    // The month's days under their weekdays from the start, though no day can be marked before the
    // first load.
    CrearCalendario();
    btn_grabar->setEnabled(false);
}

// The year and month labels are set even on a repeated click; the repaint and the calendar rebuild
// are skipped only when the month's selector is already white.
void TFrmfaltasftp::MonthClick(int month) {
    m_imes = month;
    m_anx = AbsenceCalendar::yearOf(lano->text(), month);
    lano2->setText(QString::number(m_anx));
    Lmes->setText(rutinas::nombreMes(month));
    QPushButton* selector = monthSelector(month);
    if (selector->styleSheet() == background(Qt::white))
        return;
    paintSelectors(month);
    CambioMesAn();
}

// The order matters: every mark is cleared, the cells are relabelled for the new month, and then
// the student's marks are painted, so no mark of the former month remains.
void TFrmfaltasftp::CambioMesAn() {
    desmarcar();
    CrearCalendario();
    if (!selectedNumero().isEmpty())
        LeerDatos();
}

void TFrmfaltasftp::desmarcar() {
    for (const auto& row : m_cells)
        for (QPushButton* cell : row)
            if (cell)
                paintCell(cell, false);
}

// Cells outside the month get no text, and cells that are not markable are disabled; `DayClick`
// ignores both.
void TFrmfaltasftp::CrearCalendario() {
    const AbsenceCalendar calendar(m_anx, m_imes);
    for (int row = 0; row < AbsenceCalendar::kRows; ++row) {
        for (int column = 0; column < AbsenceCalendar::kColumns; ++column) {
            QPushButton* c = m_cells[row][column];
            if (!c)
                continue;
            const int day = calendar.day(row, column);
            c->setText(day ? QString::number(day) : QString());
            c->setEnabled(calendar.markable(row, column));
        }
    }
}

// Only adds marks, so callers clear the calendar first; a student can be selected only after a
// load, when `m_exchange` exists.
void TFrmfaltasftp::LeerDatos() {
    const QList<int> days = m_exchange->store().markedDays(selectedNumero(), lano->text(), m_anx, m_imes);
    for (const auto& row : m_cells)
        for (QPushButton* c : row)
            if (c && !c->text().isEmpty() && days.contains(c->text().toInt()))
                paintCell(c, true);
}

// The click toggles the day: a marked cell deletes its absence, and an unmarked one inserts a
// justified absence with the checked session and no observation. For example, clicking 12 in
// October 2026 with "Retraso" checked inserts 2026-10-12 with session "R".
void TFrmfaltasftp::DayClick(QPushButton* c) {
    if (!m_exchange || c->text().isEmpty() || !c->isEnabled())
        return;
    const QString numero = selectedNumero();
    if (numero.isEmpty())
        return;
    const QDate day(m_anx, m_imes, c->text().toInt());
    const bool marked = isMarked(c);
    // The cell is repainted before the write and set back if the write throws.
    paintCell(c, !marked);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (marked)
            m_exchange->store().remove(numero, lano->text(), day);
        else
            m_exchange->store().insert({lano->text(), numero, day, true, sesion(), {}}, Lcentro->text());
    } catch (const tz::Error& error) {
        // The cell shows what the register holds.
        paintCell(c, marked);
        QApplication::restoreOverrideCursor();
        Avisos::current().error(this, error.message());
        return;
    }
    // The grid is refreshed only after a successful write.
    refreshGrid();
    QApplication::restoreOverrideCursor();
}

// The grid is always refreshed, but marks are read only when loading is not in progress, the list
// has rows, a student is selected and the exchange exists.
void TFrmfaltasftp::DBnumChange() {
    refreshGrid();
    if (Lpuedo->text() == u"N" || m_students->rowCount() == 0 || DBnum->text().isEmpty() || !m_exchange)
        return;
    desmarcar();
    LeerDatos();
}

// Before a load the grid receives an empty student and an empty file name.
void TFrmfaltasftp::refreshGrid() {
    m_grid->setStudent(m_exchange ? selectedNumero() : QString(), lano->text(),
                       m_exchange ? m_exchange->fileName() : QString());
}

// The student's number is kept in the item's UserRole; the text is only the shown name.
QString TFrmfaltasftp::selectedNumero() const {
    const QModelIndex current = DBalf->currentIndex();
    return current.isValid() ? m_students->item(current.row())->data(Qt::UserRole).toString() : QString();
}

QString TFrmfaltasftp::selectedName() const {
    const QModelIndex current = DBalf->currentIndex();
    return current.isValid() ? m_students->item(current.row())->text() : QString();
}

// Makes the row with that number current; returns false when no row has it.
bool TFrmfaltasftp::selectStudent(const QString& numero) {
    for (int row = 0; row < m_students->rowCount(); ++row) {
        if (m_students->item(row)->data(Qt::UserRole).toString() == numero) {
            DBalf->setCurrentIndex(m_students->index(row, 0));
            return true;
        }
    }
    return false;
}

// Removing rows and selecting row 0 fire selection changes; the caller's "N" in `Lpuedo` keeps
// `DBnumChange` from reading marks meanwhile.
void TFrmfaltasftp::loadStudents() {
    m_students->removeRows(0, m_students->rowCount());
    for (const tz::evaluation::GroupStudent& student :
         tz::evaluation::groupStudents(m_context.school, lano->text(), lblgrupo->text())) {
        auto* item = new QStandardItem(student.alu);
        item->setData(student.numero, Qt::UserRole);
        m_students->appendRow(item);
    }
    if (m_students->rowCount() > 0)
        DBalf->setCurrentIndex(m_students->index(0, 0));
}

void TFrmfaltasftp::addLine(const QString& line) {
    Memo1->appendPlainText(line);
}

void TFrmfaltasftp::btn_evaluarClick() {
    // The exchange is created on the first load only, so it keeps the group `CBGRU` had then; each
    // load first removes the local exchange copies.
    lblconex->setText(QStringLiteral("SI"));
    try {
        if (!m_exchange)
            m_exchange = std::make_unique<AbsenceExchange>(m_context.school, lano->text(),
                                                           CBGRU->currentText(), Lcentro->text());
        if (!m_connection)
            m_connection = std::make_unique<tz::exchange::ServerConnection>(m_context.server, this);
        tz::exchange::removeExchangeCopies();
        tz::exchange::TransferRequest request;
        request.word = QStringLiteral("faltas");
        request.fileName = m_exchange->fileName();
        request.centre = Lcentro->text();
        auto channel = exchangeChannel(request, transferStatus(Memo1, lblconex), *m_connection);
        // The loading notice is held only while `load` runs, inside this lambda.
        const AbsenceExchange::Loaded loaded = [&] {
            const auto notice = showNotice(m_notices, Label1);
            return m_exchange->load(std::move(channel));
        }();
        for (const QString& line : tz::evaluation::loadLines(loaded))
            addLine(line);
        // When the connection failed or the file was not replaced, the window stays as it was;
        // only the status lines are added.
        if (lblconex->text() == u"NO" || !loaded.replaced)
            return;
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    // The student list is filled only on the first load since the window showed; later loads keep
    // the list and its selection.
    if (m_control == 0) {
        Lpuedo->setText(QStringLiteral("N"));
        loadStudents();
    }
    ++m_control;
    // The month's marks are rebuilt from what the load brought, and then `Lpuedo` allows
    // `DBnumChange` to read marks for the selected student.
    CambioMesAn();
    Lpuedo->setText(QStringLiteral("S"));
    DBnumChange();
    paintSesion();
    refreshGrid();
    for (QWidget* w :
         std::initializer_list<QWidget*>{Panel1, btn_grabar, BtnFalalu, Btnfalgrutodas, BtnGrumestotal,
                                         BtnGrupomes, BtnGrutot, BtnImprirecogida, RzGroupBox1})
        w->setEnabled(true);
}

// Nothing is sent before a load. A Busy outcome is shown as a warning; other outcomes are reported
// only through the status lines.
void TFrmfaltasftp::btn_grabarClick() {
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    if (!m_exchange)
        return;
    try {
        const tz::evaluation::ExchangeSave::Result result = [&] {
            const auto notice = showNotice(m_notices, Label2);
            return m_exchange->save([this](const QString& line) { addLine(line); },
                                    [this] { return tz::evaluation::askSendEmpty(this); });
        }();
        if (result.outcome == tz::evaluation::ExchangeSave::Outcome::Busy)
            Avisos::current().warn(this, result.message);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // What other computers sent may have come in with the save.
    CambioMesAn();
    refreshGrid();
}

void TFrmfaltasftp::RzBitBtn1Click() {
    Lpuedo->setText(QStringLiteral("N"));
    close();
}

// Removes the local exchange copies, as each load also does before it starts.
void TFrmfaltasftp::closing() {
    tz::exchange::removeExchangeCopies();
}

// Built fresh on each call from the widgets, so a listing uses the month and student selected at
// the moment of the click.
AbsenceListings TFrmfaltasftp::listings() const {
    return AbsenceListings(m_context.school,
                           {lano->text(), CBGRU->currentText(), m_imes, selectedNumero(), selectedName()});
}

// Turns a listing that prints nothing into an error, where `ListingClick` only informs the user.
tz::report::ReportDocument TFrmfaltasftp::prepareListing(AbsenceListings::Kind kind) const {
    std::optional<tz::report::ReportDocument> document = listings().prepare(kind);
    if (!document)
        throw tz::Error(QStringLiteral("El listado no tiene nada que imprimir."));
    return *document;
}

void TFrmfaltasftp::ListingClick(AbsenceListings::Kind kind) {
    // The group listings by dates need the student list and return silently before the first load
    // fills it.
    if ((kind == AbsenceListings::Kind::GroupYearDates || kind == AbsenceListings::Kind::GroupMonthDates) &&
        m_students->rowCount() == 0)
        return;
    std::optional<tz::report::ReportDocument> document;
    QString message;
    try {
        document = listings().prepare(kind, &message);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    if (!document) {
        if (!message.isEmpty())
            Avisos::current().inform(this, message);
        return;
    }
    // For example, a month listing by dates of the group gives "Faltas del grupo por fechas", the
    // group and the month in lower case; a student listing uses the student's name instead of the
    // group.
    QString title = listingTitle(kind) + u' ' +
                    (kind == AbsenceListings::Kind::Student ? selectedName() : CBGRU->currentText());
    if (isMonthListing(kind))
        title += u' ' + rutinas::nombreMes(m_imes).toLower();
    // The document is already prepared; the lambda only hands over a copy.
    tz::ui::showReport([&document] { return *document; }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(title));
}

void TFrmfaltasftp::BtnImprirecogidaClick() {
    if (!modeloEscuela->isChecked() && !grupoSeleccionado->isChecked()) {
        Avisos::current().inform(this, QStringLiteral("Seleccione un modelo"));
        return;
    }
    // The school sheet's title leaves out the group. Its pages are prepared inside the callback
    // given to `showReport`, unlike the listings, which are prepared before the preview.
    const AbsenceListings::Sheet sheet =
        modeloEscuela->isChecked() ? AbsenceListings::Sheet::School : AbsenceListings::Sheet::SelectedGroup;
    QString title = QStringLiteral("Hoja de recogida de faltas");
    if (sheet == AbsenceListings::Sheet::SelectedGroup)
        title += u' ' + CBGRU->currentText();
    title += u' ' + rutinas::nombreMes(m_imes).toLower();
    tz::ui::showReport([this, sheet] { return listings().prepare(sheet); }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(title));
}
