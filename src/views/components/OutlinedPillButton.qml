import Quenna

M3Button {
    variant: "outlined"
}
