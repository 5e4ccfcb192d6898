#include "platform/openwith.h"

void RegisterOpenWithDesktop() {}
