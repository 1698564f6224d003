#pragma once

#include <QLoggingCategory>

// What the start-up finds (the files and folders it uses) and how far it got, for the schools'
// IT staff and for the test of an installed program: QT_LOGGING_RULES="tizanova.startup.info=true"
// writes it to standard error. Silent otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
