/*
 * Keeps the navigator's directory tree in a QStandardItemModel whose top row, item 0, is the
 * server root. Paths are split into "/"-separated components and walked down from the root.
 * NavigatorNode creates missing nodes as it goes, while FindNode only looks them up. A listed
 * directory is marked visited in a custom data role and drawn with the disabled text brush. Listed
 * fills an empty, unvisited node from its first listing, and Removed drops a node and clears its
 * parent's visited mark.
 */
#include "client/session/remote_navigator.h"

#include <QApplication>
#include <QPalette>
#include <QStandardItemModel>
#include <QStyle>

#include "common/texts.h"

namespace {

// A role of its own, past Qt::UserRole, so the visited flag does not collide with the display or
// decoration data.
constexpr int kVisitedRole = Qt::UserRole + 1;

// The "/"-separated components of a path, empty ones left out.
std::vector<std::string> Components(const std::string &path)
{
    // TokenCount fixes the number of steps; each step takes the first token of what remains and
    // keeps the rest.
    std::vector<std::string> parts;
    std::string rest = path;
    for (int count = TokenCount(path, '/'); count > 0; --count) {
        parts.push_back(FirstToken(rest, '/'));
        rest = TokenRest(rest, '/');
    }
    return parts;
}

QStandardItem *NewDirectoryNode(const std::string &name)
{
    auto *node =
        new QStandardItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon), QString::fromStdString(name));
    node->setEditable(false);
    return node;
}

}  // namespace

RemoteNavigator::RemoteNavigator(QStandardItemModel &model, QObject *parent) : QObject(parent), model_(model)
{ }

// The root is created once and its caption is never rewritten. A tree first reached through "/"
// names the connection, and one first reached through a deeper path shows only the host, until
// Clear.
QStandardItem *RemoteNavigator::Root(bool atRoot)
{
    if (QStandardItem *root = model_.item(0))
        return root;
    // A tree first grown from a directory below the root names the bare host.
    const QString host = QString::fromStdString(Host);
    // The caption uses Host as it stands at creation, so Host must be set before the first node is
    // asked for.
    auto *root = new QStandardItem(QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon),
                                   atRoot ? QStringLiteral("连接到FTP服务器地址 “%1”").arg(host) : host);
    root->setEditable(false);
    model_.appendRow(root);
    return root;
}

QStandardItem *RemoteNavigator::Child(QStandardItem *node, const std::string &name) const
{
    // Linear scan over the children; the first name equal under IgnoreCase wins.
    for (int row = 0; row < node->rowCount(); ++row) {
        QStandardItem *child = node->child(row);
        if (SameText(IgnoreCase, child->text().toStdString(), name))
            return child;
    }
    return nullptr;
}

QStandardItem *RemoteNavigator::NavigatorNode(const std::string &path)
{
    const std::vector<std::string> parts = Components(path);
    // No components means the path is the root itself, such as "/".
    QStandardItem *node = Root(parts.empty());
    for (const std::string &part : parts) {
        QStandardItem *child = Child(node, part);
        if (!child) {
            child = NewDirectoryNode(part);
            node->appendRow(child);
        }
        node = child;
    }
    return node;
}

QStandardItem *RemoteNavigator::FindNode(const std::string &path) const
{
    // FindNode never creates nodes. It gives null when there is no root or when any component is
    // missing; for the root path it gives the root, or null when there is none.
    QStandardItem *node = model_.item(0);
    for (const std::string &part : Components(path)) {
        if (!node)
            return nullptr;
        node = Child(node, part);
    }
    return node;
}

std::string RemoteNavigator::NavigatorPath(const QStandardItem *node)
{
    std::string path;
    // The loop stops at the root, the only node without a parent, so the root's caption never
    // enters the path. For example, root, "pub", "docs" gives "/pub/docs", and the root alone
    // gives "/".
    for (; node && node->parent(); node = node->parent())
        path = "/" + node->text().toStdString() + path;
    return path.empty() ? "/" : path;
}

bool RemoteNavigator::Visited(const QStandardItem *node)
{
    return node->data(kVisitedRole).toBool();
}

void RemoteNavigator::SetVisited(QStandardItem *node, bool visited)
{
    node->setData(visited, kVisitedRole);
    // Unvisited nodes lose the foreground entry entirely and fall back to the view's normal
    // colour.
    if (visited)
        node->setForeground(QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    else
        node->setData(QVariant(), Qt::ForegroundRole);
}

QStandardItem *RemoteNavigator::Listed(const std::string &dir, const std::vector<std::string> &directoryNames)
{
    QStandardItem *node = NavigatorNode(dir);
    // Children are added only to a node that has none yet. A node created earlier while walking to
    // a deeper path already has that child, so its own first listing adds nothing.
    if (!Visited(node) && node->rowCount() == 0 && !directoryNames.empty()) {
        QList<QStandardItem *> children;
        children.reserve(static_cast<qsizetype>(directoryNames.size()));
        for (const std::string &name : directoryNames)
            children.append(NewDirectoryNode(name));
        node->appendRows(children);
    }
    // Marked visited even when the listing held no directories.
    SetVisited(node, true);
    return node;
}

void RemoteNavigator::Removed(const std::string &dir)
{
    QStandardItem *node = FindNode(dir);
    // The root and paths the tree does not hold are left alone.
    if (!node || !node->parent())
        return;
    QStandardItem *parent = node->parent();
    parent->removeRow(node->row());
    // The parent's visited mark is cleared, so it is drawn in the normal colour again.
    SetVisited(parent, false);
}

void RemoteNavigator::Clear()
{
    // This also removes the root; the next NavigatorNode call builds a new one with a fresh
    // caption.
    model_.clear();
}
