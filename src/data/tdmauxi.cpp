#include "tdmauxi.h"

TDMauxi* DMauxi = nullptr;

TDMauxi::TDMauxi(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {
    DMauxi = this;
}

TDMauxi::~TDMauxi() {
    if (DMauxi == this)
        DMauxi = nullptr;
}
