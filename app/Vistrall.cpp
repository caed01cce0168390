#include "app/Arrencada.h"

int main(int argc, char** argv)
{
    return Executar(argc, argv);
}
