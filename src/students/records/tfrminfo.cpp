/*
 * Builds a modal, read-only table of the enrolment mask's marks: one row per entry of maskMarks(),
 * showing its position, its letter, and its meaning followed by its example. A numbered ruler
 * label sits above the table, and a "Salir" button accepts the dialog.
 */
#include "tfrminfo.h"

#include "platform/ui/named.h"
#include "studentrecords.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFrmInfo::TFrmInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFrmInfo"));
    setWindowTitle(QStringLiteral("Información de la posición de la máscara"));
    setModal(true);
    const auto& marks = tz::students::records::maskMarks();
    // The row count is fixed from the mark list here, so the loop below fills exactly the rows the
    // table already has.
    tabla = tz::ui::named(new QTableWidget(int(marks.size()), 3, this), "tabla");
    tabla->setHorizontalHeaderLabels({QStringLiteral("POSICIÓN"), QStringLiteral("LETRA"), QString()});
    for (int i = 0; i < marks.size(); ++i) {
        tabla->setItem(i, 0, new QTableWidgetItem(marks.at(i).position));
        tabla->setItem(i, 1, new QTableWidgetItem(marks.at(i).letter));
        tabla->setItem(
            i, 2, new QTableWidgetItem(marks.at(i).meaning + QStringLiteral("  ") + marks.at(i).example));
    }
    // Cells are display only; the last column stretches so the long meaning text gets the width
    // left after the first two columns fit their contents.
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->verticalHeader()->hide();
    tabla->horizontalHeader()->setStretchLastSection(true);
    tabla->resizeColumnsToContents();
    auto* ruler = new QLabel(QStringLiteral("1 2 3 4 5 6 7 8 9 10"), this);
    auto* salir = new QPushButton(QStringLiteral("&Salir"), this);
    connect(salir, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ruler);
    layout->addWidget(tabla, 1);
    layout->addWidget(salir, 0, Qt::AlignRight);
    resize(760, 300);
}
