#pragma once

// The onboarding window's sizes, in points, as HelperOnboardingTheme.h holds its colours and
// HelperOnboardingButtonStyle its buttons'. Plain values; the window's widgets lay out and draw
// with them.
struct HelperOnboardingMetrics {
  // The window: its first size and the least it may shrink to.
  static constexpr int windowWidth = 1040;
  static constexpr int windowHeight = 720;
  static constexpr int minimumWidth = 820;
  static constexpr int minimumHeight = 640;

  // The content: one column, inset on every side, its items this far apart.
  static constexpr int contentInset = 32;
  static constexpr int contentSpacing = 16;

  // The header row: brand, "Setup" and the progress line.
  static constexpr int headerHeight = 44;
  static constexpr int headerSpacing = 8;
  static constexpr double brandFontSize = 13;
  static constexpr double progressFontSize = 12;

  static constexpr double titleFontSize = 32;
  static constexpr double subtitleFontSize = 16;

  // The main panel around the list and the detail.
  static constexpr double panelCornerRadius = 8;
  static constexpr int hairlineWidth = 1;

  // The permission list and its rows.
  static constexpr int listWidth = 268;
  static constexpr int listInset = 12;
  static constexpr int rowSpacing = 2;
  static constexpr int rowMinimumHeight = 48;
  static constexpr int rowSideInset = 14;
  static constexpr int rowItemSpacing = 10;
  static constexpr int rowSymbolFrame = 20;
  static constexpr int rowSymbolSize = 18;
  static constexpr int rowMarkSize = 16;
  // The least room between a row's title and its mark.
  static constexpr int rowMarkGap = 4;
  static constexpr double rowFontSize = 13;
  static constexpr double rowCornerRadius = 6;
  static constexpr double rowSelectedTint = 0.07;

  // The detail of the chosen permission.
  static constexpr int detailInset = 28;
  static constexpr int detailSpacing = 14;
  static constexpr int detailHeaderSpacing = 12;
  static constexpr int detailSymbolFrame = 28;
  static constexpr int detailSymbolSize = 24;
  static constexpr double detailTitleFontSize = 24;
  static constexpr double detailFontSize = 16;
  static constexpr double statusFontSize = 13;
  static constexpr double hintFontSize = 12;

  // Below the panel.
  static constexpr double footerFontSize = 12;
  static constexpr int buttonSpacing = 12;
};
