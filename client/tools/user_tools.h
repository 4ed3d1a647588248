#pragma once
#include <QStringList>
#include <string>
#include <vector>

// The programs of the Tools menu. The historical Windows utilities are
// looked up on PATH under their Linux counterparts; the server and the
// network analysis tool of this system lie beside the client.
struct UserTool {
    std::string MenuItem;  // the menu entry's component name
    std::vector<std::string> Programs;  // candidates, first found wins
    QStringList Arguments;  // given to the program found
    std::string Requires;  // a second program that must be on PATH, or empty
    bool BesideClient = false;  // looked for in the client's own folder
};

const std::vector<UserTool> &UserTools();

// The full path of the tool's program; empty when none exists.
// clientFolder ends with "/".
std::string LocateUserTool(const UserTool &tool, const std::string &clientFolder);
// A program found on PATH by name; empty when there is none.
std::string FindOnPath(const std::string &name);
