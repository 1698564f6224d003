#include "tinicial.h"

#include "platform/dbf/dbf.h"
#include "platform/sys/folders.h"

#include <QGridLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

QLabel* headerLabel(const QString& text, QWidget* parent, const QString& name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(name);
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 3);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* notice(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The first row of a table of the data folder whose `key` column equals `value`; empty when the
// table or the row is missing.
QVariantMap firstRow(const QString& table, const QString& key = {}, const QString& value = {}) {
    const QString path = tz::dbf::findTable(tz::sys::Folders::data(), table);
    if (path.isEmpty())
        return {};
    const tz::dbf::Table data = tz::dbf::read(path);
    const int keyColumn = key.isEmpty() ? -1 : data.fieldIndex(key);
    for (const tz::dbf::Record& record : data.records) {
        if (keyColumn >= 0 && record.value(keyColumn).toString().trimmed() != value)
            continue;
        QVariantMap row;
        for (int i = 0; i < data.fields.size(); ++i)
            row.insert(data.fields[i].name.toUpper(), record.value(i));
        return row;
    }
    return {};
}

} // namespace

TInicial::TInicial(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TInicial"));
    setWindowTitle(QStringLiteral("Tizanova"));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(227, 216, 193));
    setPalette(background);
    setAutoFillBackground(true);

    auto* central = new QWidget(this);
    auto* grid = new QGridLayout;
    Tipocen = headerLabel(QString(), central, QStringLiteral("Tipocen"));
    Tipocen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    denocentro = headerLabel(QString(), central, QStringLiteral("denocentro"));
    DBcodigo = headerLabel(QString(), central, QStringLiteral("DBcodigo"));
    DB = headerLabel(QString(), central, QStringLiteral("DB"));
    DB->setToolTip(QStringLiteral(
        "Si no coincide con el año actual, puede que no se haya realizado el inicio de curso."));
    lblNombreProfesor = headerLabel(QStringLiteral("Profesor"), central, QStringLiteral("lblNombreProfesor"));
    lblNombreProfesor->hide();
    grid->addWidget(Tipocen, 0, 0);
    grid->addWidget(denocentro, 0, 1);
    grid->addWidget(
        headerLabel(QStringLiteral("Código de centro:"), central, QStringLiteral("lblCodigoCentro")), 1, 0);
    grid->addWidget(DBcodigo, 1, 1);
    grid->addWidget(
        headerLabel(QStringLiteral("Curso académico "), central, QStringLiteral("lblCursoAcademico")), 0, 2);
    grid->addWidget(DB, 0, 3);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(notice(
        QStringLiteral("Informes fin de Ciclo / Etapa desde el botón \"Inf. Final Ciclo\"."), central));
    layout->addWidget(
        notice(QStringLiteral("Planes LOMLOE disponibles desde  \"Alumnado➢Apoyos y Refuerzos\""), central));
    layout->addWidget(
        notice(QStringLiteral("La evaluación de Primaria y Secundaria se debe realizar en Vortel-Evaluación"),
               central));
    layout->addStretch(1);
    setCentralWidget(central);

    m_status = new QLabel(versionText(), this);
    m_status->setMinimumWidth(150);
    m_status->setAlignment(Qt::AlignCenter);
    statusBar()->addWidget(m_status);
}

QString TInicial::versionText() {
    // The minor number is not shown: 8.0.9.1 reads "Versión: 8.9.1".
    return QStringLiteral("Versión: %1.%2.%3")
        .arg(TIZANOVA_VERSION_MAJOR)
        .arg(TIZANOVA_VERSION_RELEASE)
        .arg(TIZANOVA_VERSION_BUILD);
}

void TInicial::datoscenpantalla() {
    const QVariantMap centre = firstRow(QStringLiteral("D_gene"));
    const QVariantMap year =
        firstRow(QStringLiteral("Claves"), QStringLiteral("clave"), QStringLiteral("LASTOPI1"));
    denocentro->setText(centre.value(QStringLiteral("DENO")).toString());
    DBcodigo->setText(centre.value(QStringLiteral("CODIGO")).toString());
    DB->setText(year.value(QStringLiteral("VALOR")).toString());
    const QString ownership = centre.value(QStringLiteral("TIPOCEN")).toString();
    Tipocen->setText(ownership == u"P"   ? QStringLiteral("PÚBLICO")
                     : ownership == u"C" ? QStringLiteral("CONCERTADO")
                                         : QString());
}
