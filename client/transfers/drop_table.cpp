/*
 * Maps a drop target and a drag source to an optional directory step plus one transfer command,
 * with no side effects; the caller carries both out.
 */
#include "client/transfers/drop_table.h"

DropAction ActionForDrop(DropTarget target, DragSource source)
{
    using Step = DropAction::Step;
    using Command = DropAction::Command;
    switch (target) {
    case DropTarget::RemoteList:
    case DropTarget::RemoteTree:
        // Local rows dropped on the remote list or tree upload after moving to the directory
        // dropped on. Upload-plan rows run the plan's own selection instead.
        if (source == DragSource::LocalList)
            return {Step::RemoteDirectory, Command::UploadSelected};
        if (source == DragSource::UploadPlan)
            return {Step::RemoteDirectory, Command::UploadPlanSelection};
        return {};
    case DropTarget::LocalList:
    case DropTarget::LocalTree:
        if (source == DragSource::RemoteList)
            return {Step::LocalDirectory, Command::DownloadSelected};
        if (source == DragSource::DownloadPlan)
            return {Step::LocalDirectory, Command::DownloadPlanSelection};
        return {};
    // The task monitor has no directory, so its drops start the transfer where each side already
    // is. Download-plan rows dropped there start nothing.
    case DropTarget::TaskMonitor:
        switch (source) {
        case DragSource::LocalList: return {Step::None, Command::UploadSelected};
        case DragSource::UploadPlan: return {Step::None, Command::UploadPlanSelection};
        case DragSource::RemoteList: return {Step::None, Command::DownloadSelected};
        case DragSource::DownloadPlan:
        case DragSource::Other: return {};
        }
        // This is reached only for a source value outside the enumerators; it gives no transfer.
        return {};
    }
    return {};
}
