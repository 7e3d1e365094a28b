// The informative text handed on as a member: any signal's text reaches it.
void follow(Model* model, QMessageBox* box) {
    QObject::connect(model, &Model::reasonChanged, box, &QMessageBox::setInformativeText);
}
