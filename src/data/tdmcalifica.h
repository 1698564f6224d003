#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

// Holds the grade grid of one grade or observation window (`CDSevalalu`, one row per student of
// the group) while that window is open. Created by the window's opener and freed after it; each
// creation starts with an empty grid. The window's opener owns it.
class TDMcalifica : public QObject {
    Q_OBJECT

public:
    explicit TDMcalifica(const QSqlDatabase& db, QObject* parent = nullptr);
    ~TDMcalifica() override;

    // The table that holds CDSevalalu in the school database.
    static constexpr auto kTable = "cdsevalalu";
    // The 45 fields in order, with their widths.
    static const QList<QPair<QString, int>>& campos();

    QSqlDatabase database() const { return m_db; }

private:
    QSqlDatabase m_db;
};
