/*
 * Restores a backup archive chosen by the user into the data folder. The flow confirms first, then
 * asks for the zip file. It runs BackupRestore with the settings' backup password while a progress
 * bar tracks extraction. On success it reopens the student data module when the run context holds
 * one, and lists the tables that were skipped. Each click is a separate restore, so the window can
 * be used again.
 */
#include "tfrmcopiaseg.h"

#include "data/appsettings.h"
#include "data/rutinas.h"
#include "data/tdatamodulealumnos.h"
#include "exchange/backuprestore.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

using tz::ui::named;

TFrmCopiaseg::TFrmCopiaseg(const RunContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_context(context) {
    setObjectName(QStringLiteral("FrmCopiaseg"));
    setWindowTitle(QStringLiteral("Copia de seguridad"));
    setMinimumSize(380, 120);

    RzButton1 = named(new QPushButton(QStringLiteral("RESTAURAR DATOS"), this), "RzButton1");
    RzButton1->setDefault(true);
    RzButton1->setMinimumHeight(48);
    RzBitBtn1 = named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");
    RzBitBtn1->setMinimumHeight(48);
    RzBitBtn1->setAutoDefault(false);
    AbMeter = named(new QProgressBar(this), "AbMeter");
    AbMeter->setRange(0, 100);
    AbMeter->hide();
    Lp = tz::ui::hiddenLabel(this, "Lp");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzButton1);
    buttons->addWidget(RzBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(AbMeter);
    layout->addWidget(Lp);

    connect(RzButton1, &QPushButton::clicked, this, &TFrmCopiaseg::BtnRestaurarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmCopiaseg::RzBitBtn1Click);
}

QString TFrmCopiaseg::question() {
    return QStringLiteral("Los datos actuales se perderán y serán sustituidos por los de la copia.\n"
                          "¿Desea continuar con el proceso?");
}

void TFrmCopiaseg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore from minimised; only
    // a show requested by the program fills the label.
    if (!event->spontaneous())
        FormShow();
}

void TFrmCopiaseg::FormShow() {
    try {
        // Resolving the alias folder can throw; the label then keeps its previous text.
        Lp->setText(QDir::toNativeSeparators(rutinas::rutaAlias()));
    } catch (const tz::Error&) {
        // The restore reports the same fault when it needs the folder.
    }
}

void TFrmCopiaseg::BtnRestaurarClick() {
    if (!Avisos::current().ask(this, QStringLiteral("Atención"), question()))
        return;
    // Lets the confirmation box finish closing and repaint before the file chooser opens.
    QApplication::processEvents();
    const QString archive =
        Avisos::current().openFileName(this, QStringLiteral("Copia de seguridad"), QDir::currentPath(),
                                       QStringLiteral("Archivos zip (*.zip)"));
    // An empty name means the file chooser was dismissed; nothing has been touched yet.
    if (archive.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Operación cancelada"));
        return;
    }
    QApplication::processEvents();

    tz::exchange::BackupRestore::Result result;
    try {
        AbMeter->setValue(0);
        AbMeter->show();
        // The guard hides the meter whether the restore returns or throws.
        const auto hide = qScopeGuard([this] { AbMeter->hide(); });
        const tz::exchange::BackupRestore restore(rutinas::rutaAlias(), tz::data::settings::backupPassword());
        result = restore.restore(archive, [this](double done) {
            // `done` is read as a fraction of the whole: 0.375 gives 37, since the conversion
            // truncates. The callback always returns true, so this window never asks the restore
            // to stop.
            AbMeter->setValue(int(done * 100));
            QApplication::processEvents();
            return true;
        });
    } catch (const tz::Error& error) {
        // A failed restore returns before the data module is reopened or success is announced.
        Avisos::current().error(this, error.message());
        return;
    }
    // The context may carry no student module; it is reopened only when present, so it reads the
    // restored tables.
    if (m_context.alumnos)
        m_context.alumnos->reabre();
    Avisos::current().inform(this, QStringLiteral("Operacion Completada"));
    // Entries skipped by the restore are listed after the success notice, joined by commas.
    if (!result.skipped.isEmpty())
        Avisos::current().warn(this,
                               QStringLiteral("No se han restaurado, porque no son tablas del centro: %1.")
                                   .arg(result.skipped.join(QStringLiteral(", "))));
}

void TFrmCopiaseg::RzBitBtn1Click() {
    close();
}
