#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What a window without a toolkit keeps of its controls (the console's, the
// tests'): texts, ticks, progress bars and the album list's rows, read back
// as a toolkit's widgets would give them. Not locked: its window serialises
// the calls.
class ControlStates {
public:
    struct Row {
        std::map<int, std::string> cells;
        std::map<int, int> images;
        int checkState = 0;
    };

    [[nodiscard]] std::string text(std::string_view control) const;  // never written: empty
    void setText(std::string_view control, std::string const& text);
    [[nodiscard]] bool isChecked(std::string_view control) const;  // never written: false
    void setChecked(std::string_view control, bool checked);

    [[nodiscard]] int progressPosition(std::string_view control) const;  // never written: 0
    [[nodiscard]] int progressMaximum(std::string_view control) const;   // never written: 100
    // Held at the maximum, as a progress bar shows it: the position taken.
    int setProgressPosition(std::string_view control, int position);
    // A position past the new maximum is brought down to it.
    void setProgressMaximum(std::string_view control, int maximum);

    void clearRows();
    int appendRow();  // its index
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] std::vector<Row> const& rows() const { return m_rows; }
    // A row that is not there reads empty and unticked; writing to it does
    // nothing and answers false.
    [[nodiscard]] std::string cellText(int row, int column) const;
    bool setCellText(int row, int column, std::string const& text);
    bool setCellImage(int row, int column, int imageIndex);
    [[nodiscard]] int rowCheckState(int row) const;
    bool setRowCheckState(int row, int state);

private:
    [[nodiscard]] Row const* rowAt(int row) const;
    Row* rowAt(int row);

    std::map<std::string, std::string, std::less<>> m_texts;
    std::map<std::string, bool, std::less<>> m_checked;
    std::map<std::string, int, std::less<>> m_positions;
    std::map<std::string, int, std::less<>> m_maxima;
    std::vector<Row> m_rows;
};

}  // namespace app
