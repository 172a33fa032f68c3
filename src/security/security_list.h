#pragma once

// The security list subsystem: the table, loading, and the updates.
#include "security/entry_lines.h"
#include "security/list_replacement.h"
#include "security/list_rewrites.h"
#include "security/security_list_loading.h"
#include "security/security_table.h"
#include "security/security_update.h"
