#pragma once

#include <QWidget>

// The maker's logo, 200 × 48, drawn here rather than loaded, and a link: the pointing hand while
// the mouse is over it, `clicked` on a left click.
class TLogoImage : public QWidget {
  Q_OBJECT

public:
  explicit TLogoImage(QWidget* parent = nullptr);

signals:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};
