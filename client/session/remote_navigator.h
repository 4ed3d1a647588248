#pragma once
#include <QObject>
#include <string>
#include <vector>

class QStandardItem;
class QStandardItemModel;

// The FTP navigator's tree of remote directories: a root node for the
// server and one node per path component below it, grown as directories are
// listed. Names compare as text, ASCII case folded when ignoreCase. A node
// whose directory has been listed is "visited" and drawn dimmed; its
// children are added only by its first listing.
class RemoteNavigator : public QObject {
    Q_OBJECT
public:
    explicit RemoteNavigator(QStandardItemModel &model, QObject *parent = nullptr);

    bool IgnoreCase = true;
    std::string Host;  // named by the root node

    // The node of path, created with every missing component.
    QStandardItem *NavigatorNode(const std::string &path);
    // The node of path when the tree holds it, else null.
    QStandardItem *FindNode(const std::string &path) const;
    // "/" for the root, otherwise "/" + the components from the root down.
    static std::string NavigatorPath(const QStandardItem *node);

    // A listing of dir was shown: its node is visited, and gets a child per
    // directory on its first listing. Returns the node.
    QStandardItem *Listed(const std::string &dir, const std::vector<std::string> &directoryNames);
    // dir was removed from the server: its node goes, and its parent is
    // listed afresh next time.
    void Removed(const std::string &dir);
    void Clear();

    static bool Visited(const QStandardItem *node);
    static void SetVisited(QStandardItem *node, bool visited);

private:
    QStandardItem *Root(bool atRoot);
    QStandardItem *Child(QStandardItem *node, const std::string &name) const;

    QStandardItemModel &model_;
};
