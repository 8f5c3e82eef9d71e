/*
 * Returns the rate host fixed at build time by TAVOLEN_RATE_HOST.
 */
#include "ratehost.h"

#ifndef TAVOLEN_RATE_HOST
#error "TAVOLEN_RATE_HOST must be defined by the build"
#endif

QString tavolen::BuildRateHost() { return QStringLiteral(TAVOLEN_RATE_HOST); }
