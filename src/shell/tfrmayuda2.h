#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The small help pop-up ("Ayuda sobre inclusión de faltas en boletines") that grade and report-card
// windows show: a borderless memo with a default text, which a caller may replace, and "Cerrar".
// It has no title bar, so "Cerrar" is the way out, and its title is never seen: a screen reader
// announces its subject instead, the default text's or the caller's.
class Tfrmayuda2 : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmayuda2(QWidget* owner = nullptr);

    static QStringList defaultLines();
    static QString defaultSubject();

    // What the help is about: the pop-up's name for a screen reader.
    void setSubject(const QString& subject);

    QStringList lines() const;
    void setLines(const QStringList& lines);

    // The callers' whole use: create the pop-up, replace the text when `lines` is not empty and the
    // subject when `subject` is not empty, show it modally centred on `owner`, release it.
    static void muestra(QWidget* owner, const QStringList& lines = {}, const QString& subject = {});

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BitBtn1Click();
};
