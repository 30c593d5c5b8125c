#pragma once

#include <vector>

#include "catalogue/listed-rows.h"

namespace app {
class Window;
}

namespace catalogue {

// The album list's selection handlers, run on the window's thread after
// the toolkit changed the clicked box. Each takes the row count once, so
// rows a listing appends meanwhile keep the tick it gave them.
void TickAllAlbums(app::Window& window);         // click of 选择框_全选
void InvertAlbumTicks(app::Window& window);      // click of 选择框_反选
// Click of 选择框_只选新 ("只选有新照片的"): ticks exactly the rows whose
// album has new photos or whose state is not known, `rows` being the
// listing's rows in list order.
void TickAlbumsWithNewPhotos(app::Window& window, std::vector<ListedRow> const& rows);
void OnAlbumRowCheck(app::Window& window, int row);  // a row's check box changed

}  // namespace catalogue
