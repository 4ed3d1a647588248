#pragma once
#include <QAbstractItemModel>
#include <string>
#include <vector>

namespace amb::test {

// The first column of a list, top to bottom, as the user sees it.
inline std::vector<std::string> ListedNames(const QAbstractItemModel &model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.push_back(model.index(row, 0).data().toString().toStdString());
    return names;
}

}  // namespace amb::test
