#include "remote/foldermappingdialog.h"

bool EditFolderMapping(QWidget*, QString&, QString&) {
    return false;
}
