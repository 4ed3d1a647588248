#include "client/core/client_context.h"
#include "client/remote/remote_session.h"
#include "client/widgets/list_view.h"
#include "common/paths.h"
