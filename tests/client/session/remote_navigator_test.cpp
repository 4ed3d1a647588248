// The FTP navigator's tree: nodes found or made by path with the names'
// case rule (never as wildcard masks), paths of nodes, children added by a
// directory's first listing, removal.
#include "client/session/remote_navigator.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

#include "tests/client/windows/qstring_printer.h"

namespace {

std::vector<std::string> Children(const QStandardItem *node)
{
    std::vector<std::string> names;
    for (int row = 0; row < node->rowCount(); ++row)
        names.push_back(node->child(row)->text().toStdString());
    return names;
}

TEST(RemoteNavigator, NodesByPathWithTheCaseRule)
{
    QStandardItemModel model;
    RemoteNavigator tree(model);
    tree.Host = "ftp.example.org";
    QStandardItem *root = tree.NavigatorNode("/");
    EXPECT_EQ(root->text(), QStringLiteral("连接到FTP服务器地址 “ftp.example.org”"));
    EXPECT_EQ(tree.NavigatorNode(""), root);
    QStandardItem *sub = tree.NavigatorNode("/pub/sub/");
    EXPECT_EQ(RemoteNavigator::NavigatorPath(sub), "/pub/sub");
    EXPECT_EQ(RemoteNavigator::NavigatorPath(root), "/");
    EXPECT_EQ(tree.NavigatorNode("/PUB//Sub"), sub);  // case folded, empty components ignored
    // A name is text, not a mask: "*" and "?" name their own nodes.
    QStandardItem *star = tree.NavigatorNode("/pub/*");
    EXPECT_NE(star, sub);
    EXPECT_NE(tree.NavigatorNode("/pub/su?"), sub);
    EXPECT_EQ(Children(tree.NavigatorNode("/pub")), (std::vector<std::string>{"sub", "*", "su?"}));

    tree.IgnoreCase = false;
    EXPECT_NE(tree.NavigatorNode("/PUB"), tree.NavigatorNode("/pub"));
    EXPECT_EQ(tree.FindNode("/nowhere"), nullptr);
}

TEST(RemoteNavigator, RootNamesTheBareHostWhenGrownFromBelow)
{
    QStandardItemModel model;
    RemoteNavigator tree(model);
    tree.Host = "h";
    tree.NavigatorNode("/a/b");
    EXPECT_EQ(model.item(0)->text(), QStringLiteral("h"));
    tree.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(RemoteNavigator, FirstListingAddsChildrenAndMarksVisited)
{
    QStandardItemModel model;
    RemoteNavigator tree(model);
    QStandardItem *pub = tree.Listed("/pub/", {"a", "b"});
    EXPECT_TRUE(RemoteNavigator::Visited(pub));
    EXPECT_EQ(Children(pub), (std::vector<std::string>{"a", "b"}));
    // Later listings of a visited node add nothing.
    tree.Listed("/pub", {"a", "b", "c"});
    EXPECT_EQ(Children(pub), (std::vector<std::string>{"a", "b"}));
    // An empty listing only marks the node.
    QStandardItem *a = tree.Listed("/pub/a", {});
    EXPECT_TRUE(RemoteNavigator::Visited(a));
    EXPECT_EQ(a->rowCount(), 0);

    tree.Removed("/pub/a/");
    EXPECT_EQ(Children(pub), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(RemoteNavigator::Visited(pub));
    tree.Removed("/not/there");
    EXPECT_EQ(Children(pub).size(), 1u);
}

}  // namespace
