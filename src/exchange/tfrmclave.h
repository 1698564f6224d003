#pragma once

#include <optional>
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// The key-entry dialog ("Clave"): a masked edit of at most 33 characters. The window that opens it
// names itself as the origin ("FTP" the central-server window, "ALU" the student records window);
// "ACEPTAR" keeps the typed text, trimmed, for that caller and closes; with any other origin it does
// nothing. "CANCELAR" closes keeping nothing. The edit is emptied as soon as the dialog closes, so
// the text lives only in what clave() hands to the caller.
class TFrmclave : public QDialog {
    Q_OBJECT
public:
    explicit TFrmclave(const QString& origin, QWidget* parent = nullptr);
    ~TFrmclave() override;

    static constexpr int kMaxLength = 33;

    QLabel* Lorig = nullptr;
    QLineEdit* eclave = nullptr;
    QPushButton* SpeedButton1 = nullptr; // "ACEPTAR"
    QPushButton* SpeedButton2 = nullptr; // "CANCELAR"

    // The text accepted for the caller, handed over once: a second call gives nothing.
    std::optional<QString> clave();

    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    void done(int result) override;

private:
    std::optional<QString> m_clave;
};
