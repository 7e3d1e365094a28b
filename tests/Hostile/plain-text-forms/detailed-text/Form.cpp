// A message box's detailed text from outside.
void show(QMessageBox* box, const Failure& failure) { box->setDetailedText(q(failure.serverMessage)); }
