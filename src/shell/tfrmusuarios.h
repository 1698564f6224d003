#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QLineEdit;
class QPushButton;

// The centre login: the school signs in with its centre code and the access code of the school year.
// A successful login is remembered on this computer until the school year changes. The window only
// reports what happened (`resultado`, `usuar`, `lblCentroLogin`); the caller writes the main window's
// marks and ends the program when the login did not give a centre.
class Tfrmusuarios : public QDialog {
    Q_OBJECT

public:
    enum class Resultado {
        Cancelado, // "Cancelar": the program ends
        Centro,    // a centre login, typed or remembered: usuar "2"
        Servicio,  // the service login: usuar "0"
    };

    // `db` is the school database with the work tables attached.
    explicit Tfrmusuarios(const QSqlDatabase& db, QWidget* parent = nullptr);

    // True when the remembered login still holds today; then the result is already Centro with the
    // remembered centre.
    bool estaConectado();

    Resultado resultado() const { return m_resultado; }
    // "2" after a centre login, "0" after the service login, empty otherwise.
    QString usuar() const;
    // The centre code of the last attempt that got past the emptiness test (or the remembered one);
    // only meaningful with Resultado::Centro.
    QString lblCentroLogin() const { return m_centroLogin; }

    // The date that chooses the school year's code: today unless set (tests).
    void setHoy(const QDate& hoy) { m_hoy = hoy; }

    // The whole login as the main window runs it on its first showing: the remembered login, else
    // the window shown modally.
    static Resultado conecta(const QSqlDatabase& db, QWidget* parent, QString* centro);

    void BtnAceptarClick();
    void RzBitBtn2Click();

    QLabel* Label1 = nullptr;
    QLineEdit* nombre1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* contra1 = nullptr;
    QPushButton* BtnAceptar = nullptr;
    QPushButton* RzBitBtn2 = nullptr;

public Q_SLOTS:
    // Escape or closing the window count as "Cancelar".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDate hoy() const;

    QSqlDatabase m_db;
    QDate m_hoy;
    Resultado m_resultado = Resultado::Cancelado;
    QString m_centroLogin;
};
