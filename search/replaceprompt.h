#pragma once
// "Replace in Files": the question asked for each occurrence while the Output panel walks the
// results of a replace in files. Yes, No and Cancel; the keys Y, N and C answer too.
#include <QDialog>

class TfmReplace : public QDialog {
    Q_OBJECT
public:
    explicit TfmReplace(QWidget* Parent = nullptr);
    // The answer: QMessageBox::Yes, No or Cancel (also Escape and the close box).
    int Answer() const { return FAnswer; }
    // Places the dialog with its top-left corner at a screen point, kept on the screen of its
    // owner.
    void CalcPos(int X, int Y);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void reject() override;

private:
    void Finish(int Answer);
    int FAnswer;
};
