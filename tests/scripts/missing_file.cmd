absent.zv
