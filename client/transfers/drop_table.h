#pragma once
#include "client/widgets/pane_rules.h"

// Where rows of the window's lists may be dropped to start a transfer.
enum class DropTarget { RemoteList, RemoteTree, LocalList, LocalTree, TaskMonitor };

// What a drop does: an optional move of one side to the directory dropped
// on, then one transfer command.
struct DropAction {
    enum class Step { None, RemoteDirectory, LocalDirectory };
    enum class Command { None, UploadSelected, DownloadSelected, UploadPlanSelection, DownloadPlanSelection };
    Step DirectoryStep = Step::None;
    Command Run = Command::None;
};

// The action for rows of `source` dropped on `target`; Command::None where
// the pair starts no transfer (a local copy onto the local tree is the
// local pane's own).
DropAction ActionForDrop(DropTarget target, DragSource source);
