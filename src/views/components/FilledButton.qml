import Quenna

M3Button {
    variant: "filled"
}
