import Quenna

M3Button {
    variant: "tonal"
}
