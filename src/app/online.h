// Online play for the programs, in three parts: the options (online_options.h), the hosted
// match (online_host.h) and a guest's or watcher's run (online_peer.h).
#pragma once

#include "app/online_host.h"
#include "app/online_options.h"
#include "app/online_peer.h"
