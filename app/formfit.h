#pragma once

class QWidget;

// The fixed-geometry forms hold their texts at any font size: a label (or a
// radio button) whose text is wider or taller than its described rectangle
// grows to fit, towards the side where no neighbour is, so a larger font (a
// higher font DPI, another platform's font rendering) shows every letter.
// Widgets that fit keep their described geometry.
namespace FormFit
{
void growToText(QWidget* form);
} // namespace FormFit
