#pragma once

#include "data/runcontext.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// "Copia de seguridad": restores a zipped backup of the school tables, chosen by the user, into the
// data folder, opened with the backup password of the settings (see tz::exchange::BackupRestore for
// what is restored and what is refused). Several
// restores may follow one another in the window; after each the centre record and the school year
// are read again.
class TFrmCopiaseg : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCopiaseg(const RunContext& context, QWidget* parent = nullptr);

    QPushButton* RzButton1 = nullptr; // "RESTAURAR DATOS"
    QPushButton* RzBitBtn1 = nullptr; // "SALIR"
    QProgressBar* AbMeter = nullptr;  // extraction progress, shown while restoring
    QLabel* Lp = nullptr;             // the data folder, set when the window is shown

    void BtnRestaurarClick();
    void RzBitBtn1Click();

    static QString question();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    RunContext m_context;
};
