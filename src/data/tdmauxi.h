#pragma once

#include <QObject>
#include <QSqlDatabase>

// Scratch queries of the record-card and photo-authorisation window; lives as long as that window.
// The window that needs it owns it.
class TDMauxi : public QObject {
    Q_OBJECT

public:
    explicit TDMauxi(const QSqlDatabase& db, QObject* parent = nullptr);
    ~TDMauxi() override;

    QSqlDatabase database() const { return m_db; }

private:
    QSqlDatabase m_db;
};
