/*
 * A read-only dialog listing the `memeval` rows of one evaluation, course and group. The caller
 * sets the selection, which fills the four header labels. Each showing reloads the grid through
 * `FormShow`, so setSelection must come before the dialog is shown. The grid's model is filled
 * completely, bookkeeping columns are hidden and grade columns are sized by name, and a label over
 * the grid tells when there is nothing to show.
 */
#include "tfrmevalorigen.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A bold value label, findable by its object name; its text comes from setSelection.
QLabel* dato(const QString& nombre, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(nombre);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

Tfrmevalorigen::Tfrmevalorigen(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("Tfrmevalorigen"));
    setWindowTitle(QStringLiteral("Calificaciones servidor programa TIZANOVA"));
    resize(1000, 600);

    lblanno = dato(QStringLiteral("lblanno"), this);
    lblcurso = dato(QStringLiteral("lblcurso"), this);
    lblgrupo = dato(QStringLiteral("lblgrupo"), this);
    lbln_eval = dato(QStringLiteral("lbln_eval"), this);
    auto* cabecera = new QGridLayout;
    int columna = 0;
    // Each caption and its value take two adjacent cells of one row, so the four pairs fill
    // columns 0 to 7.
    for (const auto& [titulo, valor] :
         {std::pair{QStringLiteral("Curso académico:"), lblanno},
          std::pair{QStringLiteral("Curso:"), lblcurso}, std::pair{QStringLiteral("Grupo:"), lblgrupo},
          std::pair{QStringLiteral("Evaluación:"), lbln_eval}}) {
        auto* etiqueta = new QLabel(titulo, this);
        etiqueta->setBuddy(valor);
        cabecera->addWidget(etiqueta, 0, columna++);
        cabecera->addWidget(valor, 0, columna++);
    }
    // After the loop `columna` is 8; stretching that empty column keeps the pairs packed to the
    // left.
    cabecera->setColumnStretch(columna, 1);

    m_modelo = new QSqlQueryModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_modelo);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setVisible(true);            // record numbers
    DBGrid1->horizontalHeader()->setMinimumSectionSize(20); // the grade columns are narrow

    // Parented to the viewport and laid out in it, the text sits over the grid's cells rather than
    // beside the grid.
    lblvacio = new QLabel(QStringLiteral("Aún no hay datos grabados en el servidor del programa TIZANOVA"),
                          DBGrid1->viewport());
    lblvacio->setObjectName(QStringLiteral("lblvacio"));
    lblvacio->setAlignment(Qt::AlignCenter);
    lblvacio->setWordWrap(true);
    auto* capa = new QVBoxLayout(DBGrid1->viewport());
    capa->addWidget(lblvacio);

    BtnSalir = new QPushButton(QStringLiteral("SALIR"), this);
    BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
    // With autoDefault off, the button never becomes the dialog's default, so Enter does not press
    // it.
    BtnSalir->setAutoDefault(false);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::accept);
    auto* pie = new QHBoxLayout;
    pie->addStretch(1);
    pie->addWidget(BtnSalir);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(pie);
}

QString Tfrmevalorigen::temaAyuda() {
    return QStringLiteral("Ayuda sobre las notas del servidor TIZANOVA");
}

QStringList Tfrmevalorigen::textoAyuda() {
    return {
        QStringLiteral("Las notas que se verán en el apartado \"Ver notas en Servidor TIZANOVA\" son las que "
                       "están almacenadas actualmente en el servidor del programa TIZANOVA y pueden haber "
                       "sido cumplimentadas:"),
        QString(),
        QStringLiteral("- Mediante la introducción manual de calificaciones en el servidor del Programa."),
        QStringLiteral("- Mediante la descarga de notas de VORTEL-Evaluación."),
        QStringLiteral("- Mediante la descarga de notas del programa TIZANOVA Profesor.")};
}

void Tfrmevalorigen::setSelection(const tz::evaluation::GroupSelection& selection) {
    m_selection = selection;
    lblanno->setText(selection.anno);
    lblcurso->setText(selection.curso);
    lblgrupo->setText(selection.grupo);
    lbln_eval->setText(selection.nEval);
}

// FormShow runs before the base handler, so every showing reloads the grid from the current
// selection.
void Tfrmevalorigen::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// Counts every row of the query, since FormShow fetches them all.
int Tfrmevalorigen::filas() const {
    return m_modelo->rowCount();
}

void Tfrmevalorigen::FormShow() {
    // Cleared first, so a failed query leaves no rows or columns from an earlier load.
    m_modelo->clear();
    try {
        // Filtered by evaluation, course and group, in stored order; the selection's school year
        // takes no part.
        m_modelo->setQuery(tz::db::run(m_db,
                                       QStringLiteral("SELECT * FROM memeval WHERE n_eval = ? AND curso = ? "
                                                      "AND grupo = ? ORDER BY rowid"),
                                       {m_selection.nEval, m_selection.curso, m_selection.grupo}));
        // QSqlQueryModel fetches rows in batches; fetching them all makes rowCount, and so filas
        // and the empty text, count every row.
        while (m_modelo->canFetchMore())
            m_modelo->fetchMore();
    } catch (const tz::Error&) {
        // No grades were loaded this run: the grid stays empty and says so.
        m_modelo->clear();
    }
    const QSqlRecord columnas = m_modelo->record();
    static const QStringList ocultas{QStringLiteral("numero"),   QStringLiteral("grupo"),
                                     QStringLiteral("numero_1"), QStringLiteral("anno"),
                                     QStringLiteral("curso"),    QStringLiteral("n_eval")};
    static const QList<std::pair<QString, int>> anchos{
        {QStringLiteral("Apellido1"), 150}, {QStringLiteral("Apellido2"), 150},
        {QStringLiteral("Nombre"), 200},    {QStringLiteral("CN"), 25},
        {QStringLiteral("CS"), 25},         {QStringLiteral("EF"), 25},
        {QStringLiteral("EP"), 25},         {QStringLiteral("MU"), 25},
        {QStringLiteral("LC"), 25},         {QStringLiteral("IDI1"), 25},
        {QStringLiteral("IDI2"), 25},       {QStringLiteral("MA"), 25},
        {QStringLiteral("REMAE"), 50},      {QStringLiteral("REF"), 25},
        {QStringLiteral("VEC6"), 35},       {QStringLiteral("AMB"), 30}};
    for (int c = 0; c < columnas.count(); ++c) {
        const QString nombre = columnas.fieldName(c);
        // Names are compared case-insensitively, and hiding is reset for every column on each
        // load, so a column hidden in one result shows again in another.
        DBGrid1->setColumnHidden(c, ocultas.contains(nombre, Qt::CaseInsensitive));
        for (const auto& [columna, ancho] : anchos)
            if (columna.compare(nombre, Qt::CaseInsensitive) == 0)
                DBGrid1->setColumnWidth(c, ancho);
    }
    // The empty text shows both when there are no rows and after a failed query.
    lblvacio->setVisible(m_modelo->rowCount() == 0);
}
