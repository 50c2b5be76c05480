/*
 * Info is the lowest severity enabled until a logging rule overrides it.
 */
#include "core/debuglog.h"

Q_LOGGING_CATEGORY(lcLumoraDebug, "lumora", QtInfoMsg)
