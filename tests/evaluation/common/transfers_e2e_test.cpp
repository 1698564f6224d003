// One transfer at a time per window, on a slow server and a busy computer: the loopback server answers
// every request late (a delaying proxy in front of it) and every core of the machine is busy, while
// the teacher double-clicks the commands that transfer and keeps clicking the window's commands as
// the transfers run. Nothing is told as a failed connection, nothing is lost, and nothing prints from
// a selection whose data have not finished loading.
#include "evaluation/absences/absencefile.h"
#include "evaluation/absences/tfrmfaltasftp.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "exchange/tfrmftpnotas.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "reportcards/cardabsences.h"
#include "reportcards/tfrmboletin0.h"
#include "support/delayingproxy.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using tz::test::sftpServer;

namespace {

// A reply of the server this late, on every request.
constexpr std::chrono::milliseconds kServerDelay{40};

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// A double click on `button`, delivered through its window as the window system delivers one: where
// a modal window blocks it, it is lost, and whatever it starts runs inside this call. Unlike QTest's,
// it lets no event loop run after the clicks, so that nothing else happens inside this call.
void doubleClick(QAbstractButton* button) {
    static int timestamp = 0;
    QWidget* window = button->window();
    const QPointer<QWindow> handle = window->windowHandle();
    const QPointF local = button->mapTo(window, button->rect().center());
    const QPointF global = window->mapToGlobal(local);
    for (int click = 0; click < 2 && handle; ++click) {
        timestamp += 50;
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            {}, timestamp);
        if (handle)
            qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton,
                                QEvent::MouseButtonRelease, {}, timestamp);
    }
}

// A teacher who will not wait: every few milliseconds, in whatever event loop runs (the nested ones of
// a load or a save, the wait for the server's answer), a double click on each button that `targets`
// gives at that moment, until this goes. Clicks it starts inside clicks go three deep at most.
class Clicker : public QObject {
public:
    explicit Clicker(std::function<QList<QAbstractButton*>()> targets) : m_targets(std::move(targets)) {
        schedule();
    }
    int clicks() const { return m_clicks; }

private:
    // A new single shot each time: a timer never fires inside its own slot, a new one does.
    void schedule() {
        QTimer::singleShot(15, this, [this] { tick(); });
    }
    void tick() {
        schedule();
        if (m_depth >= 3)
            return;
        ++m_depth;
        QList<QPointer<QAbstractButton>> buttons;
        for (QAbstractButton* button : m_targets())
            buttons.append(button);
        for (const QPointer<QAbstractButton>& button : std::as_const(buttons)) {
            if (button && button->isVisible() && button->window()->windowHandle()) {
                doubleClick(button);
                ++m_clicks;
            }
        }
        --m_depth;
    }

    std::function<QList<QAbstractButton*>()> m_targets;
    int m_depth = 0;
    int m_clicks = 0;
};

// Watches the windows that show: the report cards must not open while the grade window's load or
// save runs (they would read grades that are not there yet); one that does is recorded and closed.
class CardsWatch : public QObject {
public:
    CardsWatch() { qApp->installEventFilter(this); }
    ~CardsWatch() override { qApp->removeEventFilter(this); }

    bool forbidden = false;
    int openedWhenForbidden = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && forbidden) {
            if (auto* cards = qobject_cast<TFrmboletin0*>(watched)) {
                ++openedWhenForbidden;
                QPointer<TFrmboletin0> open = cards;
                QTimer::singleShot(0, cards, [open] {
                    if (open)
                        open->Btnsalirbol->click();
                });
            }
        }
        return false;
    }
};

// A transfer window still on screen.
bool transferWindowShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Tfrmftpnotas*>(w) && w->isVisible())
            return true;
    return false;
}

class TransfersUnderLoad : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        proxy = std::make_unique<tz::test::DelayingProxy>(sftpServer().port, kServerDelay);
        reachServerThrough(proxy->port());
        for (const QString& name : QDir(serverExchangeFile({})).entryList(QDir::Files))
            QFile::remove(serverExchangeFile(name));
    }

    // What the user was told that would say the connection failed, or was busy.
    QStringList connectionFailures() const {
        QStringList told;
        for (const QString& text : avisos.texts())
            if (text.contains(QStringLiteral("conectar")) || text.contains(QStringLiteral("conexión")) ||
                text.contains(QStringLiteral("en curso")))
                told.append(text);
        return told;
    }

    std::unique_ptr<tz::test::DelayingProxy> proxy;
};

} // namespace

// The tutor grade window: a double click on "CARGAR" and on "GRABAR", clicking its commands meanwhile
// ("IMPRIMIR BOLETÍN" included); then the report cards of the group: a double click on "Mostrar datos
// del grupo", clicking "Seleccionar TODOS" and "IMPRIMIR" while it loads the group's absences.
TEST_F(TransfersUnderLoad, TheGradeWindowAndItsReportCardsStartOneTransferAtATime) {
    const tz::demo::Summary& demo = school().summary();
    const QString group = demo.tutorGroup;
    // The group's absences, as the tutor sent them.
    const QString absenceName = tz::evaluation::AbsenceFile::archivoFaltas(demo.schoolYear, group);
    ASSERT_TRUE(serveDemoExchangeFile(absenceName));
    const QDate from(demo.schoolYear.left(4).toInt(), 9, 1);
    const QDate to = from.addYears(1);
    const QHash<QString, tz::reportcards::AbsenceCount> expected = tz::reportcards::countAbsences(
        tz::evaluation::AbsenceFile::read(serverExchangeFile(absenceName), demo.schoolYear).absences, from,
        to);
    // The cards' selection is free after the service sign-in: the group's absences come with "Mostrar
    // datos del grupo".
    useServiceSignIn(QStringLiteral("246813"));
    avisos.questionAnswers = QList<bool>(8, true); // "Los datos actuales se grabarán."
    QTemporaryDir pdfs;
    for (int i = 0; i < 40; ++i)
        avisos.fileAnswers.append(pdfs.filePath(QString::number(i)));
    for (const QString& folder : std::as_const(avisos.fileAnswers))
        QDir().mkpath(folder);
    const QString lastFolder = avisos.fileAnswers.first();
    CardsWatch watch;
    QString first, course;
    QStringList students, numbers;
    bool cardsShown = false;

    fromMainWindow<TFrmEvaluacionPRI6ftp>(
        QStringLiteral("servicio"), demo.tutorDni, QStringLiteral("BtnEvPri"),
        [&](TFrmEvaluacionPRI6ftp& window) {
            const int index = window.CBgrupos->findText(group + QStringLiteral("-TUT"));
            ASSERT_GE(index, 0);
            window.CBgrupos->setCurrentIndex(index);
            window.CBgruposChange(index);
            course = window.lblcurso->text();
            window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("1")));
            window.CBevalChange(window.CBeval->currentIndex());
            const auto commands = [&window]() -> QList<QAbstractButton*> {
                return {window.btn_evaluar, window.btn_grabar, window.btnImprimirBoletin};
            };

            {
                const tz::test::LoadedMachine loaded;
                watch.forbidden = true;
                const Clicker clicker(commands);
                doubleClick(window.btn_evaluar);
                watch.forbidden = false;
                EXPECT_GT(clicker.clicks(), 0);
            }
            tz::evaluation::GradeGridModel* grid = window.grid();
            ASSERT_GT(grid->rowCount(), 1) << window.Memo1->toPlainText().toStdString();
            EXPECT_FALSE(transferWindowShown());
            EXPECT_EQ(connectionFailures(), QStringList());

            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(window.DBpri, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
            ASSERT_TRUE(window.btn_grabar->isEnabled());
            first = grid->rowAt(0).key;
            window.DBpri->setCurrentIndex(
                grid->index(grid->rowOf(first), grid->columnOf(QStringLiteral("a10c"))));
            window.Barra1->findChild<QPushButton*>(QStringLiteral("BtnSB"))->click();
            EXPECT_TRUE(window.hayCambios());

            {
                const tz::test::LoadedMachine loaded;
                watch.forbidden = true;
                const Clicker clicker(commands);
                doubleClick(window.btn_grabar);
                watch.forbidden = false;
            }
            EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
            EXPECT_FALSE(transferWindowShown());
            EXPECT_EQ(connectionFailures(), QStringList());
            EXPECT_FALSE(window.Memo1->toPlainText().contains(QStringLiteral("No hay conexión")))
                << window.Memo1->toPlainText().toStdString();

            // The report cards of the group.
            QTimer cardsOpen;
            QObject::connect(&cardsOpen, &QTimer::timeout, [&] {
                auto* cards = qobject_cast<TFrmboletin0*>(QApplication::activeModalWidget());
                if (!cards || cardsShown)
                    return;
                cardsShown = true;
                cardsOpen.stop();
                cards->CBcursosB->setCurrentIndex(cards->CBcursosB->findText(course));
                cards->CBGruposB->setCurrentIndex(cards->CBGruposB->findText(group));
                cards->CBEvalB->setCurrentIndex(cards->CBEvalB->findText(QStringLiteral("1")));
                cards->PDF->setChecked(true);
                cards->chFaltas->setChecked(true);
                cards->fechaIni->setDate(from);
                cards->fechaFin->setDate(to);
                {
                    const tz::test::LoadedMachine loaded;
                    const Clicker clicker([cards]() -> QList<QAbstractButton*> {
                        return {cards->Btn_ver, cards->Btn_todos, cards->BtnImprimir};
                    });
                    doubleClick(cards->Btn_ver);
                }
                EXPECT_EQ(connectionFailures(), QStringList());
                EXPECT_EQ(cards->lblconex->text(), u"SI");
                ASSERT_GT(cards->alumnos->rowCount(), 1);
                for (int row = 0; row < cards->alumnos->rowCount(); ++row) {
                    students << cards->alumnos->item(row)->text();
                    numbers << cards->alumnos->item(row)->data(Qt::UserRole).toString();
                }
                // What did print (nothing, while the group loaded) went to the folders chosen first.
                const QStringList unused = avisos.fileAnswers;
                avisos.fileAnswers = {lastFolder};
                for (const QString& folder : unused)
                    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList())
                        << "printed while the group's absences were loading";
                cards->Btn_todos->click();
                cards->BtnImprimir->click();
                cards->Btnsalirbol->click();
            });
            cardsOpen.start(50);
            watch.forbidden = false;
            window.btnImprimirBoletin->click();
            EXPECT_TRUE(cardsShown);
            window.btnSalir->click();
        });

    EXPECT_EQ(watch.openedWhenForbidden, 0)
        << "the report cards opened while the grades were loading or sending";
    // The grade reached the server.
    const QString gradeFile =
        demo.schoolYear.left(4) + group + QStringLiteral("1") + course + QStringLiteral(".csv");
    const tz::evaluation::GroupGradeFile::Contents sent =
        tz::evaluation::GroupGradeFile::read(serverExchangeFile(gradeFile));
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    bool found = false;
    for (const tz::evaluation::GroupGradeFile::Line& line : sent.lines) {
        if (line.values.at(1) == first) {
            found = true;
            EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("CNO"))), QStringLiteral("SB"));
        }
    }
    EXPECT_TRUE(found) << "the tutor's grade is not on the server";
    // One card per student, each with the absences of the server's file.
    ASSERT_FALSE(students.isEmpty());
    EXPECT_EQ(QDir(lastFolder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), students.size())
        << avisos.texts().join(u'\n').toStdString();
    for (int i = 0; i < students.size(); ++i) {
        const QString text =
            tz::test::pdfLayoutText(QDir(lastFolder).filePath(students[i] + QStringLiteral(".pdf")));
        const tz::reportcards::AbsenceCount count = expected.value(numbers[i]);
        EXPECT_TRUE(text.contains(QStringLiteral("Justificadas %1 ").arg(count.justificadas)))
            << students[i].toStdString() << "\n"
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("NO justificadas: %1").arg(count.injustificadas)))
            << students[i].toStdString();
        if (numbers[i] == first) {
            EXPECT_TRUE(text.contains(QStringLiteral("Sobresaliente"))) << text.toStdString();
        }
    }
    EXPECT_EQ(connectionFailures(), QStringList());
}

// The absence register on a server that holds no absence file for the group yet: a double click on
// "(1) CARGAR DATOS" and on "(2) GRABAR", clicking both meanwhile.
TEST_F(TransfersUnderLoad, TheAbsenceRegisterStartsOneTransferAtATime) {
    const tz::demo::Summary& demo = school().summary();
    const QString absenceName = tz::evaluation::AbsenceFile::archivoFaltas(demo.schoolYear, demo.tutorGroup);
    avisos.questionAnswers = QList<bool>(8, true); // "Los datos actuales se grabarán."
    QString numero;
    QDate day(demo.schoolYear.left(4).toInt(), 10, 6); // a working day of October
    while (day.dayOfWeek() > 5)
        day = day.addDays(1);
    fromMainWindow<TFrmfaltasftp>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("BtnFaltas"), [&](TFrmfaltasftp& window) {
            const auto commands = [&window]() -> QList<QAbstractButton*> {
                return {window.btn_evaluar, window.btn_grabar};
            };
            {
                const tz::test::LoadedMachine loaded;
                const Clicker clicker(commands);
                doubleClick(window.btn_evaluar);
            }
            EXPECT_FALSE(transferWindowShown());
            EXPECT_EQ(connectionFailures(), QStringList());
            EXPECT_EQ(window.lblconex->text(), u"SI");
            EXPECT_TRUE(window.Panel1->isEnabled()) << window.Memo1->toPlainText().toStdString();
            EXPECT_TRUE(window.monthSelector(10)->isEnabled());
            EXPECT_TRUE(window.btn_grabar->isEnabled());

            // One absence marked, then sent.
            ASSERT_GT(window.DBalf->model()->rowCount(), 0);
            numero = window.DBalf->model()->index(0, 0).data(Qt::UserRole).toString();
            ASSERT_TRUE(window.selectStudent(numero));
            QTest::mouseClick(window.monthSelector(10), Qt::LeftButton);
            QPushButton* cell = nullptr;
            for (int row = 1; row <= 5 && !cell; ++row)
                for (int column = 0; column < 5 && !cell; ++column)
                    if (QPushButton* c = window.cell(row, column);
                        c && c->text() == QString::number(day.day()))
                        cell = c;
            ASSERT_NE(cell, nullptr);
            QTest::mouseClick(cell, Qt::LeftButton);
            ASSERT_TRUE(window.isMarked(cell));
            {
                const tz::test::LoadedMachine loaded;
                const Clicker clicker(commands);
                doubleClick(window.btn_grabar);
            }
            EXPECT_FALSE(transferWindowShown());
            EXPECT_EQ(connectionFailures(), QStringList());
            EXPECT_TRUE(window.Memo1->toPlainText().contains(
                QStringLiteral("Faltas enviadas correctamente al servidor")))
                << window.Memo1->toPlainText().toStdString();
            EXPECT_FALSE(window.Memo1->toPlainText().contains(QStringLiteral("No hay conexión")))
                << window.Memo1->toPlainText().toStdString();
            window.RzBitBtn1->click();
        });
    // The day marked is on the server.
    const QList<tz::evaluation::Absence> sent =
        tz::evaluation::AbsenceFile::read(serverExchangeFile(absenceName), demo.schoolYear).absences;
    EXPECT_TRUE(
        std::any_of(sent.cbegin(), sent.cend(),
                    [&](const tz::evaluation::Absence& a) { return a.numero == numero && a.fecha == day; }))
        << "the absence of " << numero.toStdString() << " on " << day.toString(Qt::ISODate).toStdString()
        << " is not on the server: " << tz::sys::readFile(serverExchangeFile(absenceName)).toStdString();
    EXPECT_EQ(connectionFailures(), QStringList());
}
