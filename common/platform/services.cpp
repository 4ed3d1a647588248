/*
 * Both functions reach one process-wide Services slot, whose default is QtServices.
 */
#include "common/platform/services.h"

#include "common/platform/qt_services.h"

Services &AppServices()
{
    return AppSlot<Services, QtServices>::Get();
}

Services *SetAppServices(Services *services)
{
    return AppSlot<Services, QtServices>::Set(services);
}
