import Quenna

M3Button {
    variant: "text"
}
