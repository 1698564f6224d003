/*
 * Shows a modal key-entry dialog that keeps an accepted text in m_clave until the caller takes it
 * with clave(). Both buttons, and Return in the edit, end the dialog through reject(). The
 * overridden done() empties the edit on that way out, so clave() is the only place the text
 * survives. The caller must therefore read clave() after exec() returns.
 */
#include "tfrmclave.h"

#include "platform/ui/named.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using tz::ui::named;

namespace {

// Overwrites the characters of a text that held a key before it is let go.
void wipe(QString& text) {
    // Filling with zeros first overwrites the characters still held in the string's buffer, before
    // clear() releases it.
    text.fill(u'\0');
    text.clear();
}

} // namespace

TFrmclave::TFrmclave(const QString& origin, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Frmclave"));
    setWindowTitle(QStringLiteral("Clave"));
    setMinimumWidth(300);

    Lorig = named(new QLabel(origin, this), "Lorig");
    Lorig->setAlignment(Qt::AlignCenter);
    eclave = named(new QLineEdit(this), "eclave");
    eclave->setEchoMode(QLineEdit::Password);
    eclave->setMaxLength(kMaxLength);
    eclave->setAccessibleName(QStringLiteral("Clave"));
    SpeedButton1 = named(new QPushButton(QStringLiteral("ACEPTAR"), this), "SpeedButton1");
    SpeedButton2 = named(new QPushButton(QStringLiteral("CANCELAR"), this), "SpeedButton2");
    // With no auto-default button, Return in the edit reaches only the returnPressed connection,
    // which goes through the same origin check as ACEPTAR.
    SpeedButton1->setAutoDefault(false);
    SpeedButton2->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(SpeedButton2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lorig);
    layout->addWidget(eclave);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, &TFrmclave::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TFrmclave::SpeedButton2Click);
    connect(eclave, &QLineEdit::returnPressed, this, &TFrmclave::SpeedButton1Click);
}

TFrmclave::~TFrmclave() {
    if (m_clave)
        wipe(*m_clave);
    eclave->clear();
}

std::optional<QString> TFrmclave::clave() {
    std::optional<QString> handed;
    // Swapping leaves m_clave empty, which is why a second call returns nothing.
    handed.swap(m_clave);
    return handed;
}

void TFrmclave::SpeedButton1Click() {
    const QString origin = Lorig->text();
    // With any other origin the click is ignored and the dialog stays open.
    if (origin != u"FTP" && origin != u"ALU")
        return;
    m_clave = eclave->text().trimmed();
    reject(); // both buttons end the dialog the same way; clave() says whether a text was accepted
}

void TFrmclave::SpeedButton2Click() {
    reject();
}

// Every end of the dialog passes through here, whatever the result, so the edit is emptied before
// the dialog hides.
void TFrmclave::done(int result) {
    eclave->clear();
    QDialog::done(result);
}
