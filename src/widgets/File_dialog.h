#pragma once

#include <QFileDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QShowEvent;

// Qt's own file dialog, which takes the name typed in its name box as one name, exactly as
// typed. (Qt reads double quotes there as a list of names: `a "b" c.bin` would become `b`,
// in whatever folder the dialog shows.)
class File_dialog : public QFileDialog {
    Q_OBJECT
public:
    explicit File_dialog(QWidget* parent);

    // Shows `folder`, or, when a path is given, the path's folder with its name in the
    // name box, so that confirming at once chooses that path.
    void Propose(const QString& folder, const QString& path);

    // Shows the dialog modally and gives the full path of the chosen file, or none when
    // the user cancelled.
    std::optional<QString> Choose();

    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* Name_box() const;
    void Close_completion_list();
    void Allow_literal_name();

    std::optional<QString> literal_;  // the name typed, when Qt would have split it
    bool watching_name_box_ = false;
};
