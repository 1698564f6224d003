/*
 * Defines the start-up category; messages below warning stay off unless enabled.
 */
#include "startuplog.h"

Q_LOGGING_CATEGORY(lcStartup, "tizanova.startup", QtWarningMsg)
