/*
 * Holds only the database handle for the window that owns it; no SQL runs here.
 */
#include "tdmauxi.h"

TDMauxi::TDMauxi(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {}

TDMauxi::~TDMauxi() {}
