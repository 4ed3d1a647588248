/*
 * Keeps the window's subsystems in build order and passes each window or session event to them:
 * the close question stops at the first refusal, shutdown runs newest first, and session events
 * run oldest first.
 */
#include "client/core/lifecycle.h"

#include <algorithm>

void ClientLifecycle::Remove(ClientSubsystem &subsystem)
{
    // Removes every pointer to this subsystem, so one added twice leaves completely; one never
    // added changes nothing.
    parts_.erase(std::remove(parts_.begin(), parts_.end(), &subsystem), parts_.end());
}

bool ClientLifecycle::MayClose() const
{
    return std::all_of(parts_.begin(), parts_.end(), [](ClientSubsystem *part) { return part->MayClose(); });
}

void ClientLifecycle::ShutDown() const
{
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
        (*it)->ShutDown();
}

void ClientLifecycle::SessionOpened() const
{
    for (ClientSubsystem *part : parts_)
        part->SessionOpened();
}

void ClientLifecycle::SessionClosing() const
{
    for (ClientSubsystem *part : parts_)
        part->SessionClosing();
}
