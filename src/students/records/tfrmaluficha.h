#pragma once

#include "data/runcontext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tz::students {
class FieldForm;
class RecordTableModel;
} // namespace tz::students

// The record card of a student who left: personal data, school book and record numbers, shown
// only; nothing in it can be stored.
class TFrmAluficha : public QDialog {
    Q_OBJECT

public:
    TFrmAluficha(const RunContext& context, const QString& numero, QWidget* parent = nullptr);

    tz::students::FieldForm* datos() const { return m_form; }

    QLabel* Ln = nullptr;
    QTabWidget* paginas = nullptr;
    QLineEdit* N_LBR = nullptr;
    QTableView* Texpe = nullptr;
    QPushButton* btnCopiar = nullptr;
    QPushButton* btnSalir = nullptr;

private:
    RunContext m_context;
    tz::students::FieldForm* m_form = nullptr;
    tz::students::RecordTableModel* m_expedientes = nullptr;
};
