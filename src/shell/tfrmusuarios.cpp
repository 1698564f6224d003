/*
 * A modal centre sign-in dialog takes a centre code and a masked password and checks them through
 * SesionCentro against the school database. `conecta` first asks SesionCentro for a login
 * remembered for today's date, and shows the window only when there is none. A successful typed
 * login is then remembered. The outcome lives in `m_resultado` and `m_centroLogin`; the result
 * stays Cancelado until a login succeeds, and cancelling or closing sets it to Cancelado again.
 */
#include "tfrmusuarios.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "sesioncentro.h"
#include "startuplog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using tz::shell::SesionCentro;

namespace {

QLabel* etiqueta(const QString& texto, const QString& nombre, QWidget* parent) {
    auto* label = new QLabel(texto, parent);
    label->setObjectName(nombre);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLineEdit* campo(const QString& nombre, QLabel* etiqueta, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(nombre);
    edit->setAlignment(Qt::AlignCenter);
    etiqueta->setBuddy(edit);
    return edit;
}

QPushButton* boton(const QString& texto, const QString& nombre, QWidget* parent) {
    auto* button = new QPushButton(texto, parent);
    button->setObjectName(nombre);
    // Enter must not press a button by itself: only Enter in the password field signs in.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

Tfrmusuarios::Tfrmusuarios(const QSqlDatabase& db, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_db(db) {
    setObjectName(QStringLiteral("Tfrmusuarios"));
    setWindowTitle(QStringLiteral("Programa TIZANOVA"));
    setModal(true);

    Label1 = etiqueta(QStringLiteral("Centro:"), QStringLiteral("Label1"), this);
    nombre1 = campo(QStringLiteral("nombre1"), Label1, this);
    Label2 = etiqueta(QStringLiteral("Contraseña:"), QStringLiteral("Label2"), this);
    contra1 = campo(QStringLiteral("contra1"), Label2, this);
    contra1->setEchoMode(QLineEdit::Password);
    contra1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    BtnAceptar = boton(QStringLiteral("Aceptar"), QStringLiteral("BtnAceptar"), this);
    RzBitBtn2 = boton(QStringLiteral("Cancelar"), QStringLiteral("RzBitBtn2"), this);

    auto* botones = new QHBoxLayout;
    botones->addWidget(BtnAceptar);
    botones->addWidget(RzBitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(nombre1);
    layout->addWidget(Label2);
    layout->addWidget(contra1);
    layout->addSpacing(8);
    layout->addLayout(botones);
    setTabOrder(nombre1, contra1);
    setTabOrder(contra1, BtnAceptar);
    setTabOrder(BtnAceptar, RzBitBtn2);

    // Enter in the password field and a click on Aceptar both go through the same check.
    connect(contra1, &QLineEdit::returnPressed, this, &Tfrmusuarios::BtnAceptarClick);
    connect(BtnAceptar, &QPushButton::clicked, this, &Tfrmusuarios::BtnAceptarClick);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrmusuarios::RzBitBtn2Click);
}

QDate Tfrmusuarios::hoy() const {
    // An unset, invalid date falls back to the clock, which is read on each call.
    return m_hoy.isValid() ? m_hoy : QDate::currentDate();
}

QString Tfrmusuarios::usuar() const {
    // Cancelado falls out of the switch and gives the empty string.
    switch (m_resultado) {
    case Resultado::Centro:
        return QStringLiteral("2");
    case Resultado::Servicio:
        return QStringLiteral("0");
    case Resultado::Cancelado:
        break;
    }
    return {};
}

bool Tfrmusuarios::estaConectado() {
    const QString centro = SesionCentro(m_db).centroRecordado(hoy());
    // An empty centre means nothing is remembered for this date, and the result stays as it was.
    if (centro.isEmpty())
        return false;
    m_centroLogin = centro;
    m_resultado = Resultado::Centro;
    return true;
}

void Tfrmusuarios::BtnAceptarClick() {
    const QString centro = nombre1->text();
    const QString codigo = contra1->text();
    const SesionCentro sesion(m_db);
    SesionCentro::Acceso acceso = SesionCentro::Acceso::Rechazado;
    try {
        // A database error shows its message and ends the attempt with the dialog still open.
        // Whether the dialog accepts is decided only by the returned Acceso.
        acceso = sesion.comprueba(centro, codigo, hoy());
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
        return;
    }
    switch (acceso) {
    case SesionCentro::Acceso::Vacio:
        Avisos::current().warn(this, QStringLiteral("Código de centro o contraseña vacíos"));
        return;
    case SesionCentro::Acceso::Servicio:
        // The service login records no centre code.
        m_resultado = Resultado::Servicio;
        accept();
        return;
    case SesionCentro::Acceso::Rechazado:
        // A rejected attempt still records its centre, so lblCentroLogin follows the last
        // non-empty try, but the result is left unchanged.
        m_centroLogin = centro;
        Avisos::current().warn(this, QStringLiteral("Centro o contraseña incorrecto"));
        return;
    case SesionCentro::Acceso::Centro:
        break;
    }
    m_centroLogin = centro;
    m_resultado = Resultado::Centro;
    // accept() hides the dialog before the login is remembered, so a failure to remember is
    // reported over the parent window rather than the hidden dialog.
    accept();
    // The login holds even when it cannot be remembered; it is then asked again at the next start.
    try {
        sesion.recuerda(centro, hoy());
    } catch (const tz::Error& e) {
        Avisos::current().error(parentWidget(), e.message());
    }
}

void Tfrmusuarios::RzBitBtn2Click() {
    m_resultado = Resultado::Cancelado;
    // This calls the base reject directly, because this class's reject() override calls back into
    // this handler.
    QDialog::reject();
}

void Tfrmusuarios::reject() {
    // Routing through RzBitBtn2Click keeps a single place that sets Cancelado.
    RzBitBtn2Click();
}

void Tfrmusuarios::showEvent(QShowEvent* event) {
    // The base handler runs first, so frameGeometry includes the window frame when the dialog is
    // centred on the screen's available area.
    QDialog::showEvent(event);
    if (const QScreen* pantalla = screen()) {
        QRect marco = frameGeometry();
        marco.moveCenter(pantalla->availableGeometry().center());
        move(marco.topLeft());
    }
    nombre1->setFocus();
}

Tfrmusuarios::Resultado Tfrmusuarios::conecta(const QSqlDatabase& db, QWidget* parent, QString* centro) {
    Tfrmusuarios ventana(db, parent);
    if (!ventana.estaConectado()) {
        qCInfo(lcStartup) << "Se pide el acceso del centro.";
        ventana.exec();
    }
    // The out-parameter may be null. It is written only for a centre login and otherwise keeps
    // what the caller had.
    if (centro && ventana.resultado() == Resultado::Centro)
        *centro = ventana.lblCentroLogin();
    return ventana.resultado();
}
